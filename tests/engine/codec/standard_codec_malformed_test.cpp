/*
 * Feeds the decoders bytes they must refuse and checks that each refusal comes with a reason.
 * Fixed malformed inputs run as parameterized cases that name part of the expected error text.
 * Further tests start from valid encodings and cut them short, lengthen them or change one byte.
 * All of them go through decodeWith(), which hides the choice between plain values, method calls
 * and responses and re-encodes whatever was accepted, so that a test can also see whether the
 * accepted bytes were the canonical ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "quillmere/codec/standard_codec.h"

namespace quillmere::codec {
namespace {

using Bytes = std::vector<uint8_t>;

// Picks the top-level format: a bare value, a method call or a response. The same bytes can be
// valid for one and refused by the others.
enum class Decoder { Value, Call, Response };

// Decodes with the chosen decoder; on success returns the canonical re-encoding.
struct Outcome {
    bool ok = false;
    std::string error;
    Bytes reencoded;
};

// Brings the three result types down to one Outcome. The decoded value is dereferenced only after
// the result tested true, and a refusal leaves reencoded empty.
Outcome decodeWith(Decoder decoder, const Bytes& bytes) {
    switch (decoder) {
        case Decoder::Value: {
            auto result = StandardCodec::decode(bytes);
            if (!result)
                return {false, result.error, {}};
            return {true, {}, StandardCodec::encode(*result.value)};
        }
        case Decoder::Call: {
            auto result = StandardCodec::decodeMethodCall(bytes);
            if (!result)
                return {false, result.error, {}};
            return {true, {}, StandardCodec::encodeMethodCall(*result.value)};
        }
        case Decoder::Response: {
            auto result = StandardCodec::decodeResponse(bytes);
            if (!result)
                return {false, result.error, {}};
            return {true, {}, StandardCodec::encodeResponse(*result.value)};
        }
    }
    // Reached only if decoder holds none of the three enumerators. The default Outcome then counts
    // as a refusal without a reason.
    return {};
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Each level is a list tag and the count 1, and the innermost item is null. Depth 2 gives 07 01 07
// 01 00, so the list at level n starts at byte 2(n - 1).
Bytes nestedListBytes(std::size_t depth) {
    Bytes bytes;
    for (std::size_t i = 0; i < depth; ++i)
        bytes.insert(bytes.end(), {0x07, 0x01});
    bytes.push_back(0x00);
    return bytes;
}

// Nests through the keys instead of the values. The first null is the innermost key, then each map
// still needs its own value: depth 2 gives 08 01 08 01 00 00 00. Without those closing nulls the
// input would be cut short as well as too deep.
Bytes nestedMapKeyBytes(std::size_t depth) {
    Bytes bytes;
    for (std::size_t i = 0; i < depth; ++i)
        bytes.insert(bytes.end(), {0x08, 0x01});
    bytes.push_back(0x00);
    for (std::size_t i = 0; i < depth; ++i)
        bytes.push_back(0x00);
    return bytes;
}

// errorPart is matched as a substring, so a case can pin the byte offset where that matters or
// leave it out. The name becomes part of the test's name, so within one instantiation it must be
// unique and made of letters, digits or underscores.
struct MalformedCase {
    std::string name;
    Decoder decoder;
    Bytes bytes;
    std::string errorPart;
};

class StandardCodecMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(StandardCodecMalformedTest, IsRefusedWithAReason) {
    const Outcome outcome = decodeWith(GetParam().decoder, GetParam().bytes);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find(GetParam().errorPart), std::string::npos) << outcome.error;
}

// Eight 0xff bytes, the largest 64-bit size. Parentheses matter here, since braces would make a
// vector of the two bytes 8 and 0xff.
const Bytes kFF8(8, 0xff);

// Declared sizes are checked against the bytes left before they are used. A list item takes at
// least one byte and a map entry two, so a map count of 3 is refused with 5 bytes left. The count
// 4294967296 would become 0 if cut to 32 bits. Overlong cases write a size in a wider form than it
// needs, such as 1 in two bytes. At 65 levels the list that breaks the limit starts at byte 128,
// and 200000 levels would strain the stack of a decoder that recursed before checking.
INSTANTIATE_TEST_SUITE_P(
    Values, StandardCodecMalformedTest,
    testing::Values(
        MalformedCase{"empty", Decoder::Value, {}, "empty input at byte 0"},
        MalformedCase{"unknownTag", Decoder::Value, {0x09}, "unknown type tag 9 at byte 0"},
        MalformedCase{"tagFF", Decoder::Value, {0xff}, "unknown type tag 255"},
        MalformedCase{"envelopeTagAsValue", Decoder::Value, {0x41, 0x00}, "unknown type tag 65"},
        MalformedCase{"badTagInList",
                      Decoder::Value,
                      {0x07, 0x02, 0x00, 0x10},
                      "unknown type tag 16 at byte 3"},
        MalformedCase{"truncatedInt32", Decoder::Value, {0x03, 1, 2, 3}, "end of input"},
        MalformedCase{"truncatedDouble", Decoder::Value, {0x05, 0, 0}, "end of input"},
        MalformedCase{"stringLongerThanInput",
                      Decoder::Value,
                      {0x06, 0x05, 'a', 'b'},
                      "declared size 5 exceeds the 2 bytes left"},
        MalformedCase{"stringSizeU64Max", Decoder::Value, concat({{0x06, 0xfe}, kFF8}),
                      "declared size 18446744073709551615"},
        MalformedCase{"listCount4G",
                      Decoder::Value,
                      {0x07, 0xfe, 0, 0, 0, 0, 1, 0, 0, 0, 0x00},
                      "declared count 4294967296"},
        MalformedCase{"listCountU64Max", Decoder::Value, concat({{0x07, 0xfe}, kFF8, {0x00}}),
                      "declared count"},
        MalformedCase{"listCountAboveBytesLeft",
                      Decoder::Value,
                      {0x07, 0x03, 0x00, 0x00},
                      "declared count 3 exceeds the 2 bytes left"},
        MalformedCase{"mapCountAboveBytesLeft",
                      Decoder::Value,
                      {0x08, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00},
                      "declared count 3"},
        MalformedCase{"mapMissingValue", Decoder::Value, {0x08, 0x01, 0x00}, "declared count 1"},
        MalformedCase{"invalidSizeMarker", Decoder::Value, {0x06, 0xff}, "invalid size marker"},
        MalformedCase{
            "overlongSize16", Decoder::Value, {0x06, 0xfc, 0x01, 0x00, 'a'}, "shortest form"},
        MalformedCase{"overlongSize32",
                      Decoder::Value,
                      {0x07, 0xfd, 0xff, 0xff, 0x00, 0x00},
                      "shortest form"},
        MalformedCase{"overlongSize64",
                      Decoder::Value,
                      {0x07, 0xfe, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0},
                      "shortest form"},
        MalformedCase{"truncatedSize", Decoder::Value, {0x06, 0xfd, 0x01}, "end of input"},
        MalformedCase{"utf8Overlong", Decoder::Value, {0x06, 0x02, 0xc0, 0x80}, "invalid UTF-8"},
        MalformedCase{"utf8OverlongThreeByte",
                      Decoder::Value,
                      {0x06, 0x03, 0xe0, 0x80, 0xaf},
                      "invalid UTF-8"},
        MalformedCase{
            "utf8Surrogate", Decoder::Value, {0x06, 0x03, 0xed, 0xa0, 0x80}, "invalid UTF-8"},
        MalformedCase{
            "utf8AboveMax", Decoder::Value, {0x06, 0x04, 0xf4, 0x90, 0x80, 0x80}, "invalid UTF-8"},
        MalformedCase{"utf8LoneContinuation", Decoder::Value, {0x06, 0x01, 0x80}, "invalid UTF-8"},
        MalformedCase{"utf8CutOff", Decoder::Value, {0x06, 0x02, 0xe2, 0x82}, "invalid UTF-8"},
        MalformedCase{
            "utf8BadContinuation", Decoder::Value, {0x06, 0x03, 0xe2, 0x28, 0xa1}, "invalid UTF-8"},
        MalformedCase{"utf8F5", Decoder::Value, {0x06, 0x01, 0xf5}, "invalid UTF-8"},
        MalformedCase{"utf8InMapKey",
                      Decoder::Value,
                      {0x08, 0x01, 0x06, 0x01, 0xfe, 0x00},
                      "invalid UTF-8 in text at byte 3"},
        MalformedCase{"trailingByte", Decoder::Value, {0x00, 0x00}, "1 trailing bytes at byte 1"},
        MalformedCase{
            "trailingAfterList", Decoder::Value, {0x07, 0x00, 0x07, 0x00}, "2 trailing bytes"},
        MalformedCase{"listsTooDeep", Decoder::Value, nestedListBytes(StandardCodec::kMaxDepth + 1),
                      "nested deeper than 64 at byte 128"},
        MalformedCase{"listsFarTooDeep", Decoder::Value, nestedListBytes(200000),
                      "nested deeper than 64"},
        MalformedCase{"mapKeysTooDeep", Decoder::Value,
                      nestedMapKeyBytes(StandardCodec::kMaxDepth + 1), "nested deeper than 64"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// A call is 0x40, a name, a presence flag and perhaps an argument; responses start with 0x41 for
// success, 0x42 for error or 0x43 for not implemented. The flag must be 0 or 1, so 0x02 and 0x07
// are refused. Offsets count from the start of the envelope: after 40 01 'm' the missing flag is
// reported at byte 3. The depth limit also holds for a value inside an envelope, as the error
// details with 65 nested lists show.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, StandardCodecMalformedTest,
    testing::Values(
        MalformedCase{"callEmpty", Decoder::Call, {}, "empty input"},
        MalformedCase{"callWrongTag", Decoder::Call, {0x41, 0x00}, "not a method call at byte 0"},
        MalformedCase{"callValueTag", Decoder::Call, {0x06, 0x00}, "not a method call"},
        MalformedCase{
            "callMissingFlag", Decoder::Call, {0x40, 0x01, 'm'}, "end of input at byte 3"},
        MalformedCase{"callBadFlag",
                      Decoder::Call,
                      {0x40, 0x01, 'm', 0x02},
                      "invalid presence flag at byte 3"},
        MalformedCase{"callMissingArgument",
                      Decoder::Call,
                      {0x40, 0x01, 'm', 0x01},
                      "end of input at byte 4"},
        MalformedCase{"callNameTooLong", Decoder::Call, {0x40, 0x09, 'm', 0x00}, "declared size 9"},
        MalformedCase{"callNameBadUtf8", Decoder::Call, {0x40, 0x01, 0xff, 0x00}, "invalid UTF-8"},
        MalformedCase{"callTrailing", Decoder::Call, {0x40, 0x00, 0x00, 0x00}, "trailing"},
        MalformedCase{"responseEmpty", Decoder::Response, {}, "empty input"},
        MalformedCase{
            "responseCallTag", Decoder::Response, {0x40, 0x00, 0x00}, "not a method response"},
        MalformedCase{"responseUnknownTag", Decoder::Response, {0x44}, "not a method response"},
        MalformedCase{"successWithoutValue", Decoder::Response, {0x41}, "end of input at byte 1"},
        MalformedCase{"successTrailing", Decoder::Response, {0x41, 0x00, 0x00}, "trailing"},
        MalformedCase{
            "errorWithoutMessage", Decoder::Response, {0x42, 0x01, 'E'}, "end of input at byte 3"},
        MalformedCase{"errorBadDetailsFlag",
                      Decoder::Response,
                      {0x42, 0x00, 0x00, 0x07},
                      "invalid presence flag"},
        MalformedCase{"errorDetailsTooDeep", Decoder::Response,
                      concat({{0x42, 0x00, 0x00, 0x01}, nestedListBytes(65)}), "nested deeper"},
        MalformedCase{"notImplementedTrailing", Decoder::Response, {0x43, 0x00}, "trailing"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// A starting point for the truncation, extension and mutation tests, paired with the decoder that
// accepts it.
struct ValidEncoding {
    std::string name;
    Decoder decoder;
    Bytes bytes;
};

// The shared payload mixes key types, nesting, non-ASCII text, a 64-bit integer, a double and a
// 300-byte string, whose size no longer fits in one byte. Changing or cutting bytes therefore hits
// many different parts of the decoder.
std::vector<ValidEncoding> validEncodings() {
    const EncodableValue rich(EncodableMap{
        {"privateKey", "cHJpdmF0ZQ=="},
        {int32_t{-7}, EncodableList{EncodableValue(), true, false, int64_t{1} << 40, -0.5}},
        {EncodableList{}, EncodableMap{{"ü", "東京"}}},
        {"long", std::string(300, 'z')}});
    return {
        {"value", Decoder::Value, StandardCodec::encode(rich)},
        {"call", Decoder::Call, StandardCodec::encodeMethodCall({"establishTunnel", rich})},
        {"callNoArgument", Decoder::Call, StandardCodec::encodeMethodCall({"getTunnelStats", {}})},
        {"success", Decoder::Response,
         StandardCodec::encodeResponse(MethodResponse::success(rich))},
        {"error", Decoder::Response,
         StandardCodec::encodeResponse(MethodResponse::error("TUNNEL_START_FAILED", "ß", rich))},
    };
}

// The full encoding is decoded first, because a broken starting point would make every prefix fail
// and the test pass for the wrong reason. Prefixes run from the empty input up to one byte short.
TEST(StandardCodecTruncationTest, EveryProperPrefixIsRefused) {
    for (const ValidEncoding& valid : validEncodings()) {
        SCOPED_TRACE(valid.name);
        ASSERT_TRUE(decodeWith(valid.decoder, valid.bytes).ok);
        for (std::size_t length = 0; length < valid.bytes.size(); ++length) {
            const Bytes prefix(valid.bytes.begin(), valid.bytes.begin() + length);
            const Outcome outcome = decodeWith(valid.decoder, prefix);
            EXPECT_FALSE(outcome.ok) << "prefix of " << length << " bytes";
            EXPECT_FALSE(outcome.error.empty());
        }
    }
}

// 0x00 alone is a complete null value, so a decoder that stopped after the first value would
// overlook it. The whole input has to be consumed.
TEST(StandardCodecTruncationTest, AnyAppendedByteIsRefused) {
    for (const ValidEncoding& valid : validEncodings()) {
        SCOPED_TRACE(valid.name);
        for (uint8_t extra : {0x00, 0x01, 0x7f, 0xff}) {
            Bytes longer = valid.bytes;
            longer.push_back(extra);
            EXPECT_FALSE(decodeWith(valid.decoder, longer).ok);
        }
    }
}

// Fixed-seed mutations: whatever decodes must re-encode to exactly the same bytes, since every
// value has one encoding; everything else must be refused with a reason.
TEST(StandardCodecMutationTest, MutatedEncodingsDecodeCanonicallyOrFail) {
    // The engine's number sequence is fixed by the C++ standard, but the distributions are not, so
    // another standard library may pick different mutations from the same seed.
    std::mt19937 random(20261215);
    for (const ValidEncoding& valid : validEncodings()) {
        SCOPED_TRACE(valid.name);
        // Both bounds are inclusive, hence the minus one; it relies on the encoding not being
        // empty. The byte distribution below uses int because uint8_t is not a permitted type for
        // it.
        std::uniform_int_distribution<std::size_t> position(0, valid.bytes.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int round = 0; round < 2000; ++round) {
            Bytes mutated = valid.bytes;
            mutated[position(random)] = static_cast<uint8_t>(byte(random));
            const Outcome outcome = decodeWith(valid.decoder, mutated);
            if (outcome.ok) {
                // A changed byte may still be valid, for instance another letter in a string, or
                // may equal the old one. Comparing bytes rather than values also works when a
                // changed double has become a NaN, which is unequal to itself.
                EXPECT_EQ(outcome.reencoded, mutated);
            } else {
                EXPECT_FALSE(outcome.error.empty());
            }
        }
    }
}

}  // namespace
}  // namespace quillmere::codec
