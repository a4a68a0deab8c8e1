#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmere::tunnel::os {

// Splits a command line into arguments the way we build them: blanks separate arguments and
// double quotes group blanks into one; there is no escape character and no shell.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace quillmere::tunnel::os
