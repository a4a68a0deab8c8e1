#pragma once

namespace quillmere::tunnel::os {

// Whether this process has the rights that installing and removing a tunnel needs.
bool HasAdminRights();

}  // namespace quillmere::tunnel::os
