#pragma once

#include <string>
#include <vector>

namespace quillmere::tunnel::test_support {

// The stand-in's record of the removal command the controller runs now.
std::string UninstallCall();
// The stand-in's action name of that command, for scripting it.
std::string UninstallAction();
// The stand-in's record of lifting the kill switch's block (none where the system blocks by
// itself).
std::vector<std::string> KillSwitchLiftCalls();

}  // namespace quillmere::tunnel::test_support
