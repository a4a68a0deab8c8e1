#pragma once

#include <string>

namespace quillmere::tunnel::os {

// A complete command line, the program's path in double quotes first, as CreateProcessW
// takes it.
using CommandLine = std::wstring;

inline const std::wstring& CommandLineText(const CommandLine& commandLine) {
    return commandLine;
}

}  // namespace quillmere::tunnel::os
