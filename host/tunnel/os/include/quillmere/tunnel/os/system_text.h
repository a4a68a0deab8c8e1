#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/native_string.h"

namespace quillmere::tunnel::os {

// UTF-8 form of a native string; nullopt when the conversion fails.
std::optional<std::string> ToUtf8(const NativeString& text);
NativeString FromUtf8(std::string_view text);

// Writes a finished log line, in one piece, to the debugger output (where there is one).
void WriteDebugOutput(std::string_view line);
// Writes a finished log line, in one piece, to the standard error stream.
void WriteStandardError(std::string_view line);

void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace quillmere::tunnel::os
