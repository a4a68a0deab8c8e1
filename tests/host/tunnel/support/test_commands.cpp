#include "test_commands.h"

namespace quillmere::tunnel::testing {
namespace {

constexpr int kLargeLines = 3000;  // well past a pipe's buffer

std::string Child(const std::string& arguments) {
    return "\"" + std::string(QUILLMERE_TEST_CHILD) + "\" " + arguments;
}

}  // namespace

std::string PrintBothStreamsCommand() {
    return Child("print-both");
}
std::string PrintBothStreamsOutput() {
    return "out\nerr\n";
}
std::string ExitCommand(int code) {
    return Child("exit " + std::to_string(code));
}
std::string LargeOutputCommand() {
    return Child("large " + std::to_string(kLargeLines));
}

std::string LargeOutput() {
    std::string text;
    for (int i = 0; i < kLargeLines; ++i) {
        text += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n";
    }
    return text;
}

std::string HangingCommand() {
    return Child("hang");
}
std::string HangingCommandOutput() {
    return "started\n";
}
std::string MissingProgramCommand() {
    return "\"" + std::string(QUILLMERE_MISSING_PROGRAM) + "\" show";
}

}  // namespace quillmere::tunnel::testing
