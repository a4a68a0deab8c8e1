/*
 * Turns each kind of answer into a MethodResponse and passes it through answer(), which guards
 * deliver().
 */
#include "quillmere/codec/method_result.h"

#include <utility>

namespace quillmere::codec {

bool MethodResult::success(EncodableValue value) {
    return answer(MethodResponse::success(std::move(value)));
}

bool MethodResult::error(std::string code, std::string message,
                         std::optional<EncodableValue> details) {
    return answer(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
}

bool MethodResult::notImplemented() {
    return answer(MethodResponse::notImplemented());
}

bool MethodResult::answer(MethodResponse response) {
    // Reads and sets the flag in one atomic step, so of two racing answers only one sees false and
    // delivers.
    if (_answered.exchange(true))
        return false;
    deliver(std::move(response));
    return true;
}

}  // namespace quillmere::codec
