#pragma once

#include <optional>
#include <string>

#include "quillmere/codec/encodable_value.h"

namespace quillmere::codec {

// The one answer to a method call.
struct MethodResponse {
    enum class Kind {
        Success,         // `value` holds the result, possibly null
        Error,           // `errorCode`, `errorMessage` and optional `errorDetails` are set
        NotImplemented,  // the method is unknown to the handler
    };

    Kind kind = Kind::NotImplemented;
    EncodableValue value;
    std::string errorCode;
    std::string errorMessage;
    std::optional<EncodableValue> errorDetails;

    static MethodResponse success(EncodableValue value = {});
    static MethodResponse error(std::string code, std::string message,
                                std::optional<EncodableValue> details = std::nullopt);
    static MethodResponse notImplemented();

    friend bool operator==(const MethodResponse&, const MethodResponse&) = default;
};

}  // namespace quillmere::codec
