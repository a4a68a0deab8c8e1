#pragma once

#include <string>

#include "quillmere/tunnel/os/command_line.h"

namespace quillmere::tunnel::test_support {

// Command lines that run the test child, and what they print.
os::CommandLine PrintBothStreamsCommand();
std::string PrintBothStreamsOutput();
// Prints an error that echoes control characters and a line of the host's own shape.
os::CommandLine PrintControlCommand();
std::string PrintControlOutput();
os::CommandLine ExitCommand(int code);
os::CommandLine LargeOutputCommand();
std::string LargeOutput();
os::CommandLine HangingCommand();
std::string HangingCommandOutput();
os::CommandLine MissingProgramCommand();

}  // namespace quillmere::tunnel::test_support
