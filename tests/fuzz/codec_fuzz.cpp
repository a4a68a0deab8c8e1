// Feeds arbitrary bytes to every decoder of the standard codec. Decoding must never crash or
// over-read; whatever decodes must be encodable and re-encode to exactly the input, since every
// item has one encoding, and that encoding must decode again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_require.h"
#include "quillmere/codec/standard_codec.h"

namespace {

using quillmere::codec::DecodeResult;
using quillmere::codec::StandardCodec;
using Bytes = std::vector<uint8_t>;

template <class T, class Encode, class Decode>
void checkRoundTrip(std::span<const uint8_t> input, Encode encode, Decode decode) {
    const DecodeResult<T> first = decode(input);
    if (!first) {
        require(!first.error.empty());
        return;
    }
    require(first.error.empty());
    require(StandardCodec::isEncodable(*first.value));
    const Bytes encoded = encode(*first.value);
    require(encoded == Bytes(input.begin(), input.end()));
    const DecodeResult<T> second = decode(encoded);
    require(second.value.has_value());
    require(encode(*second.value) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> input(data, size);
    checkRoundTrip<quillmere::codec::EncodableValue>(
        input, [](const auto& v) { return StandardCodec::encode(v); },
        [](auto bytes) { return StandardCodec::decode(bytes); });
    checkRoundTrip<quillmere::codec::MethodCall>(
        input, [](const auto& call) { return StandardCodec::encodeMethodCall(call); },
        [](auto bytes) { return StandardCodec::decodeMethodCall(bytes); });
    checkRoundTrip<quillmere::codec::MethodResponse>(
        input, [](const auto& response) { return StandardCodec::encodeResponse(response); },
        [](auto bytes) { return StandardCodec::decodeResponse(bytes); });
    return 0;
}
