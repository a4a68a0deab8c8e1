/*
 * Renders a command line as one piece of text for the log, with quotes that show where an argument
 * begins and ends.
 */
#include "quillmere/tunnel/os/command_line.h"

#include <string_view>

namespace quillmere::tunnel::os {
namespace {

// An empty argument is not plain, so it shows as "" instead of vanishing. A slash is not in the
// list either, so an argument such as /tmp/a comes out quoted, while -f stays bare.
bool IsPlain(std::string_view argument) {
    if (argument.empty()) {
        return false;
    }
    for (const char c : argument) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':' ||
                           c == '=' || c == ',' || c == '+' || c == '@' || c == '%';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace

std::string CommandLineText(const CommandLine& commandLine) {
    std::string text;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if (i > 0) {
            text.push_back(' ');
        }
        text += i == 0 || !IsPlain(commandLine[i]) ? Quoted(commandLine[i]) : commandLine[i];
    }
    return text;
}

}  // namespace quillmere::tunnel::os
