#pragma once

#include <string_view>

namespace quillmere::helper {

// Writes all of the text to a pipe, going on after interruptions; false once the other end is
// gone or the write fails. What a write to a closed pipe raises is the caller's to handle.
bool WriteAll(int fd, std::string_view text);

}  // namespace quillmere::helper
