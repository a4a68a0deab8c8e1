#pragma once

#include <string>
#include <string_view>

#include "quillmere/contract/log_text.h"
#include "quillmere/tunnel/native_string.h"

namespace quillmere::tunnel {

inline constexpr std::string_view kNativeLogPrefix = "[Quillmere Native] ";

// The host's one log function: the prefix, the text and a line feed, written in one piece to
// the debugger output (Windows) and then to the standard error stream.
void NativeLog(std::string_view text);

// The app logs outside values by the same rule.
using contract::EscapeForLog;

// A path or command line in UTF-8, escaped for a log line.
std::string Utf8ForLog(const NativeString& text);

}  // namespace quillmere::tunnel
