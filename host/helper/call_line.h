#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/codec/method_call.h"

namespace quillmere::helper {

// Calls are flat; deeper input is refused before it is parsed.
inline constexpr std::size_t kMaxCallNesting = 64;

// One input line as a method call: a JSON object with a string "method" and an optional
// "arguments" value. nullopt with the reason in badInput when the line is not one.
std::optional<codec::MethodCall> ReadCallLine(std::string_view line, std::string& badInput);

}  // namespace quillmere::helper
