#pragma once

#include <string>
#include <string_view>

#include "quillmere/tunnel/native_string.h"

namespace quillmere::tunnel {

inline constexpr std::string_view kNativeLogPrefix = "[Quillmere Native] ";

// The host's one log function: the prefix, the text and a line feed, written in one piece to
// the debugger output (Windows) and then to the standard error stream.
void NativeLog(std::string_view text);

// A value from outside as a log line shows it: control characters and the backslash are
// written as escapes (\n, \r, \t, \\, \xNN), so no value can start a line of its own.
std::string EscapeForLog(std::string_view value);

// Converts a path or command line to UTF-8 for a log line.
std::string Utf8ForLog(const NativeString& text);

}  // namespace quillmere::tunnel
