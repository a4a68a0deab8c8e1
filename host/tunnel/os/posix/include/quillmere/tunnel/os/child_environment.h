#pragma once

#include <string>
#include <vector>

namespace quillmere::tunnel::os {

// The environment the WireGuard tools run with: never the host's own, which whoever started
// the host chose. A fixed search path, a neutral locale and keys always hidden, plus
// WireGuard's own settings that are safe to pass on ("NAME=value" entries).
std::vector<std::string> ChildEnvironment();

}  // namespace quillmere::tunnel::os
