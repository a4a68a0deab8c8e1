#pragma once

#include <string>

namespace quillmere::tunnel::os {

// The trusted `nft` (resolved path): in the tools folder, then, unless the system's folders
// are left out, /usr/sbin, /usr/bin and /usr/local/sbin. Never from PATH: a test that stands
// for a machine without the tools must not reach the machine's firewall. Empty when none.
std::string FindNftTool();

}  // namespace quillmere::tunnel::os
