#pragma once

#include <string>
#include <vector>

namespace quillmere::tunnel::os {

// A program's path and its arguments, handed to the program as they are: no shell, and no
// text that is split again, so a blank or a quote in a path changes nothing.
using CommandLine = std::vector<std::string>;

// The command line as log lines show it: the program in double quotes, then the arguments,
// each quoted when it holds anything but plain characters (a quote or backslash inside is
// escaped with a backslash).
std::string CommandLineText(const CommandLine& commandLine);

}  // namespace quillmere::tunnel::os
