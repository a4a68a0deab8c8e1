#pragma once

#include <string>
#include <string_view>

namespace quillmere::contract {

// A value from outside (tool output, backend strings, server names, addresses) as a log line
// of either side shows it: the C0 control characters, DEL and the backslash are written as
// escapes (\n, \r, \t, \\, \xNN), so no value can start a line of its own or send a terminal
// a control sequence. Every other byte is kept, so UTF-8 text reads as it is.
inline std::string EscapeForLog(std::string_view value) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped.push_back(kHexDigits[byte >> 4]);
            escaped.push_back(kHexDigits[byte & 0x0F]);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

}  // namespace quillmere::contract
