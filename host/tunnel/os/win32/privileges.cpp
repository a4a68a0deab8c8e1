/*
 * Tells whether the process acts with administrator rights; a failed query counts as no.
 */
#include "quillmere/tunnel/os/privileges.h"

#include <windows.h>

namespace quillmere::tunnel::os {

bool HasAdminRights() {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size)) {
        return false;
    }
    BOOL member = FALSE;
    // Only an enabled group counts, so an administrator's unelevated process under UAC gets false.
    return CheckTokenMembership(nullptr, sid, &member) && member;
}

}  // namespace quillmere::tunnel::os
