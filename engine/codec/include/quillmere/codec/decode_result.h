#pragma once

#include <optional>
#include <string>

namespace quillmere::codec {

// Outcome of a decode: a value, or a short reason (with the byte offset) why there is none.
template <class T>
struct DecodeResult {
    std::optional<T> value;
    std::string error;

    explicit operator bool() const { return value.has_value(); }
};

}  // namespace quillmere::codec
