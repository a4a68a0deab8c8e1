#pragma once

#include <string>

namespace quillmere::tunnel::test_support {

// The stand-in's record of the removal command the controller runs now.
std::string UninstallCall();
// The stand-in's action name of that command, for scripting it.
std::string UninstallAction();

}  // namespace quillmere::tunnel::test_support
