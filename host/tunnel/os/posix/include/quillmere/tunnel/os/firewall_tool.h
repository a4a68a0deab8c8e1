#pragma once

#include <string>

namespace quillmere::tunnel::os {

// The trusted `nft` (resolved path): in the tools folder, then, unless the system's folders
// are left out, /usr/sbin, /usr/bin and /usr/local/sbin. Never from PATH: a test that stands
// for a machine without the tools must not reach the machine's firewall. Empty when none.
std::string FindNftTool();

// The `nft` of the tools folder alone: a stand-in that tests put there (a helper started
// through pkexec refuses the folder). Empty when there is none; the firewall is then the
// kernel's, reached through libnftables.
std::string FindNftStandIn();

}  // namespace quillmere::tunnel::os
