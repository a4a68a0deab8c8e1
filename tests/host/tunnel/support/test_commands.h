#pragma once

#include <string>

namespace quillmere::tunnel::testing {

// Command lines (UTF-8) that run the test child, and what they print.
std::string PrintBothStreamsCommand();
std::string PrintBothStreamsOutput();
std::string ExitCommand(int code);
std::string LargeOutputCommand();
std::string LargeOutput();
std::string HangingCommand();
std::string HangingCommandOutput();
std::string MissingProgramCommand();

}  // namespace quillmere::tunnel::testing
