/*
 * Tests the effective user id, so a program started set-uid root counts too.
 */
#include "quillmere/tunnel/os/privileges.h"

#include <unistd.h>

namespace quillmere::tunnel::os {

bool HasAdminRights() {
    return ::geteuid() == 0;
}

}  // namespace quillmere::tunnel::os
