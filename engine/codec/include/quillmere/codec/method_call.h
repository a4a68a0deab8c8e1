#pragma once

#include <optional>
#include <string>

#include "quillmere/codec/encodable_value.h"

namespace quillmere::codec {

// A call on a method channel. An absent argument means "no argument"; a present null is a null
// argument.
struct MethodCall {
    std::string method;
    std::optional<EncodableValue> arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

}  // namespace quillmere::codec
