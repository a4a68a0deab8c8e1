/*
 * Ends one incoming call through its response handle: an answer is encoded and sent, or the
 * destructor abandons the handle if none was. Both paths set _handle to null as they pass it on,
 * so an answered call is not abandoned afterwards.
 */
#include "channel_method_result.h"

#include <utility>
#include <vector>

#include "quillmere/codec/standard_codec.h"

namespace quillmere::engine {

ChannelMethodResult::ChannelMethodResult(const QuillmereMessengerApi* api,
                                         QuillmereResponseHandle* handle)
    : _api(api), _handle(handle) {}

ChannelMethodResult::~ChannelMethodResult() {
    if (_handle != nullptr) {
        _api->abandon_response(std::exchange(_handle, nullptr));
    }
}

void ChannelMethodResult::deliver(codec::MethodResponse response) {
    using codec::StandardCodec;
    if (!StandardCodec::isEncodable(response)) {
        // The caller could not decode it; tell it what happened instead.
        response = codec::MethodResponse::error(
            "INVALID_RESPONSE", "The handler's answer cannot be encoded (invalid text)");
    }
    // The replacement error is plain ASCII, so whichever response arrives here can be encoded.
    const std::vector<uint8_t> bytes = StandardCodec::encodeResponse(response);
    _api->send_response(std::exchange(_handle, nullptr), bytes.data(), bytes.size());
}

}  // namespace quillmere::engine
