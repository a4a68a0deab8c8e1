#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmere::host {

// Converts one wide argument to UTF-8. Text that is not valid UTF-16 (an unpaired surrogate)
// gives an empty string rather than a lossy one.
std::string ArgumentToUtf8(std::wstring_view argument);

// Splits a command line as the system does and converts every argument after the program
// path, in order, empty ones included.
std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine);

// The process's own command-line arguments, without the program path.
std::vector<std::string> CommandLineArguments();

}  // namespace quillmere::host
