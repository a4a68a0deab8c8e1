#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quillmere/codec/decode_result.h"
#include "quillmere/codec/encodable_value.h"
#include "quillmere/codec/method_call.h"
#include "quillmere/codec/method_response.h"

namespace quillmere::codec {

// Wire format. Numbers are little-endian and fixed-size.
//
//   value    := tag payload
//     0x00 null          (no payload)
//     0x01 false, 0x02 true
//     0x03 int32         4 bytes, two's complement
//     0x04 int64         8 bytes, two's complement
//     0x05 double        8 bytes, IEEE 754 binary64 bits (NaN payloads and -0.0 kept)
//     0x06 string        size, then that many bytes of UTF-8
//     0x07 list          size, then that many values
//     0x08 map           size, then that many key/value pairs in entry order
//   size     := one byte 0..251 is the size itself; 252 = a u16 follows, 253 = a u32 follows,
//               254 = a u64 follows; 255 is invalid. Only the shortest form is accepted, so
//               every value has exactly one encoding.
//   text     := size, then that many bytes of UTF-8 (no tag)
//   optional := 0x00 (absent) | 0x01 value
//
//   method call    := 0x40 text(method) optional(argument)
//   success        := 0x41 value
//   error          := 0x42 text(code) text(message) optional(details)
//   not implemented:= 0x43
//
// Decoding accepts exactly one item covering all the bytes. It fails, without over-reading or
// allocating more than the input justifies, on unknown tags, truncation, sizes larger than the
// bytes left, invalid UTF-8, containers nested deeper than kMaxDepth and trailing bytes.
class StandardCodec {
public:
    // Containers may nest this deep (a flat list is depth 1).
    static constexpr std::size_t kMaxDepth = 64;

    static std::vector<uint8_t> encode(const EncodableValue& value);
    static DecodeResult<EncodableValue> decode(std::span<const uint8_t> bytes);

    static std::vector<uint8_t> encodeMethodCall(const MethodCall& call);
    static DecodeResult<MethodCall> decodeMethodCall(std::span<const uint8_t> bytes);

    static std::vector<uint8_t> encodeResponse(const MethodResponse& response);
    static DecodeResult<MethodResponse> decodeResponse(std::span<const uint8_t> bytes);

    // Whether decoding the encoding of `value` gives it back: every string (map keys, method
    // names and error texts included) is valid UTF-8 and nesting stays within kMaxDepth.
    // Encoding never fails; this lets a sender check untrusted content first.
    static bool isEncodable(const EncodableValue& value);
    static bool isEncodable(const MethodCall& call);
    static bool isEncodable(const MethodResponse& response);
};

}  // namespace quillmere::codec
