/*
 * Builds each kind of answer from a default response and fills only the fields that kind uses, so
 * the others stay empty.
 */
#include "quillmere/codec/method_response.h"

#include <utility>

namespace quillmere::codec {

MethodResponse MethodResponse::success(EncodableValue value) {
    MethodResponse response;
    response.kind = Kind::Success;
    response.value = std::move(value);
    return response;
}

MethodResponse MethodResponse::error(std::string code, std::string message,
                                     std::optional<EncodableValue> details) {
    MethodResponse response;
    response.kind = Kind::Error;
    response.errorCode = std::move(code);
    response.errorMessage = std::move(message);
    response.errorDetails = std::move(details);
    return response;
}

MethodResponse MethodResponse::notImplemented() {
    MethodResponse response;
    // The same as the default kind, but set here so that the result does not depend on that
    // default.
    response.kind = Kind::NotImplemented;
    return response;
}

}  // namespace quillmere::codec
