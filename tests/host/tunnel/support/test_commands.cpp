/*
 * Pairs command lines for the test child with the exact text each should print. The expected texts
 * are written out a second time here, so a change to the child's output has to be made in both
 * places.
 */
#include "test_commands.h"

#include <vector>

#include "quillmere/tunnel/os/system_text.h"

namespace quillmere::tunnel::test_support {
namespace {

// At 73 bytes a line this comes to 219000 bytes.
constexpr int kLargeLines = 3000;  // well past a pipe's buffer

// Windows takes one string, elsewhere a list: {"exit", "3"} becomes "<program>" exit 3 or three
// separate entries. Only the program is quoted in the string, so an argument with a space would be
// split in two.
os::CommandLine Command(const std::string& program, const std::vector<std::string>& arguments) {
#ifdef _WIN32
    std::string text = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        text += " " + argument;
    }
    return os::FromUtf8(text);
#else
    os::CommandLine commandLine = {program};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    return commandLine;
#endif
}

os::CommandLine Child(const std::vector<std::string>& arguments) {
    return Command(QUILLMERE_TEST_CHILD, arguments);
}

}  // namespace

os::CommandLine PrintBothStreamsCommand() {
    return Child({"print-both"});
}
// One text for both streams, in the order the child flushes them.
std::string PrintBothStreamsOutput() {
    return "out\nerr\n";
}
os::CommandLine PrintControlCommand() {
    return Child({"print-control"});
}
std::string PrintControlOutput() {
    return "Error: invalid address \"\x1b[2J10.0.0.1\x7f\"\r\n[Quillmere Native] forged\n";
}
os::CommandLine ExitCommand(int code) {
    return Child({"exit", std::to_string(code)});
}
os::CommandLine LargeOutputCommand() {
    return Child({"large", std::to_string(kLargeLines)});
}

std::string LargeOutput() {
    std::string text;
    for (int i = 0; i < kLargeLines; ++i) {
        text += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n";
    }
    return text;
}

os::CommandLine HangingCommand() {
    return Child({"hang"});
}
std::string HangingCommandOutput() {
    return "started\n";
}
os::CommandLine MissingProgramCommand() {
    // The argument only completes the command line; the test child is not involved.
    return Command(QUILLMERE_MISSING_PROGRAM, {"show"});
}

}  // namespace quillmere::tunnel::test_support
