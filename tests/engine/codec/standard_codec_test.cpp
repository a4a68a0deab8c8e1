/*
 * Checks that the codec gives back what it was given and that its byte layout stays put.
 * Parameterized values are encoded and decoded on their own, then again as call arguments, success
 * values and error details. Wire cases compare the encoder's output with literal bytes, which a
 * round trip alone cannot do, since an encoder and decoder changed together would still agree. The
 * remaining tests cover size forms, the envelopes around calls and responses, and isEncodable(),
 * which tells in advance whether the decoder would accept the result.
 */
#include "quillmere/codec/standard_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quillmere::codec {
namespace {

using Bytes = std::vector<uint8_t>;

// Depth 0 is a bare null and depth 2 is [[null]]. Only the lists count towards the depth limit, so
// nestedLists(kMaxDepth) still decodes and one level more does not.
EncodableValue nestedLists(std::size_t depth) {
    EncodableValue value;
    for (std::size_t i = 0; i < depth; ++i)
        value = EncodableValue(EncodableList{value});
    return value;
}

// A flat map of strings only, shared by the round trip, method call and isEncodable tests.
EncodableValue tunnelArguments() {
    return EncodableValue(EncodableMap{{"privateKey", "cHJpdmF0ZQ=="},
                                       {"publicKey", "cHVibGlj"},
                                       {"serverPublicKey", ""},
                                       {"endpoint", "198.51.100.7:51820"},
                                       {"allowedIps", "0.0.0.0/0, ::/0"},
                                       {"dns", "1.1.1.1"},
                                       {"address", "10.8.0.2/32"}});
}

// The name ends up in the test name through caseName, so it must be unique within its
// instantiation and use only letters, digits or underscores.
struct RoundTripCase {
    std::string name;
    EncodableValue value;
};

std::string caseName(const testing::TestParamInfo<RoundTripCase>& info) {
    return info.param.name;
}

class StandardCodecRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// Besides equal values this demands equal bytes on the second encoding, and that isEncodable()
// agrees with the decoder. The value comparison rules out NaN as a parameter, because NaN is
// unequal to itself; a separate test below covers it.
TEST_P(StandardCodecRoundTripTest, DecodesWhatItEncodes) {
    const Bytes bytes = StandardCodec::encode(GetParam().value);
    const auto decoded = StandardCodec::decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_TRUE(decoded.error.empty());
    EXPECT_EQ(*decoded.value, GetParam().value);
    EXPECT_EQ(StandardCodec::encode(*decoded.value), bytes);
    EXPECT_TRUE(StandardCodec::isEncodable(GetParam().value));
}

// An envelope adds no nesting level of its own: the value at the depth limit passes here too, as
// an argument, a success value and error details.
TEST_P(StandardCodecRoundTripTest, RoundTripsAsCallArgumentAndAnswers) {
    const MethodCall call{"establishTunnel", GetParam().value};
    const auto decodedCall = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
    ASSERT_TRUE(decodedCall) << decodedCall.error;
    EXPECT_EQ(*decodedCall.value, call);

    for (const auto& response : {MethodResponse::success(GetParam().value),
                                 MethodResponse::error("CODE", "message", GetParam().value)}) {
        const auto decoded = StandardCodec::decodeResponse(StandardCodec::encodeResponse(response));
        ASSERT_TRUE(decoded) << decoded.error;
        EXPECT_EQ(*decoded.value, response);
    }
}

// int64Small guards the integer width: 5 sent as an int64 must not come back as an int32, and
// equality tells the two apart. The value 1 << 31 is the first that an int32 cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Scalars, StandardCodecRoundTripTest,
    testing::Values(
        RoundTripCase{"null", EncodableValue()}, RoundTripCase{"true", EncodableValue(true)},
        RoundTripCase{"false", EncodableValue(false)},
        RoundTripCase{"int32Zero", EncodableValue(int32_t{0})},
        RoundTripCase{"int32MinusOne", EncodableValue(int32_t{-1})},
        RoundTripCase{"int32Min", EncodableValue(std::numeric_limits<int32_t>::min())},
        RoundTripCase{"int32Max", EncodableValue(std::numeric_limits<int32_t>::max())},
        RoundTripCase{"int64Small", EncodableValue(int64_t{5})},
        RoundTripCase{"int64Min", EncodableValue(std::numeric_limits<int64_t>::min())},
        RoundTripCase{"int64Max", EncodableValue(std::numeric_limits<int64_t>::max())},
        RoundTripCase{"int64JustAboveInt32", EncodableValue(int64_t{1} << 31)},
        RoundTripCase{"doubleZero", EncodableValue(0.0)},
        RoundTripCase{"doubleFraction", EncodableValue(-1234.5678)},
        RoundTripCase{"doubleInfinity", EncodableValue(std::numeric_limits<double>::infinity())},
        RoundTripCase{"doubleMinusInfinity",
                      EncodableValue(-std::numeric_limits<double>::infinity())},
        RoundTripCase{"doubleMax", EncodableValue(std::numeric_limits<double>::max())},
        RoundTripCase{"doubleDenormal", EncodableValue(std::numeric_limits<double>::denorm_min())},
        RoundTripCase{"doubleLowest", EncodableValue(std::numeric_limits<double>::lowest())}),
    caseName);

// The NUL case passes the length 3, since building the string from the literal alone would stop
// after "a". The long strings sit on both sides of the points where the size field grows, at
// 251/252 and 65535/65536 bytes.
INSTANTIATE_TEST_SUITE_P(
    Strings, StandardCodecRoundTripTest,
    testing::Values(RoundTripCase{"empty", EncodableValue("")},
                    RoundTripCase{"ascii", EncodableValue("com.tolvek.skyharbor/wireguard")},
                    RoundTripCase{"nonAscii", EncodableValue("Grüße, Zürich — 東京 🇩🇪 ✓")},
                    RoundTripCase{"embeddedNul", EncodableValue(std::string("a\0b", 3))},
                    RoundTripCase{"longestOneByteSize", EncodableValue(std::string(251, 'x'))},
                    RoundTripCase{"shortestTwoByteSize", EncodableValue(std::string(252, 'x'))},
                    RoundTripCase{"longestTwoByteSize", EncodableValue(std::string(65535, 'x'))},
                    RoundTripCase{"shortestFourByteSize", EncodableValue(std::string(65536, 'x'))}),
    caseName);

// Maps travel as entry lists: order and duplicate keys survive, any kind of value may be a key,
// and the int32 and int64 keys 1 stay separate. The list of 300 items takes the count past the
// one-byte form. The parentheses in its constructor ask for 300 copies of one value. The last case
// sits exactly on the depth limit.
INSTANTIATE_TEST_SUITE_P(
    Containers, StandardCodecRoundTripTest,
    testing::Values(
        RoundTripCase{"emptyList", EncodableValue(EncodableList{})},
        RoundTripCase{"emptyMap", EncodableValue(EncodableMap{})},
        RoundTripCase{"listOfEmpties",
                      EncodableValue(EncodableList{EncodableList{}, EncodableMap{}, ""})},
        RoundTripCase{"mixedList", EncodableValue(EncodableList{EncodableValue(), true, 1,
                                                                int64_t{2}, 3.5, "four"})},
        RoundTripCase{"longList", EncodableValue(EncodableList(300, EncodableValue(int32_t{9})))},
        RoundTripCase{"tunnelArguments", tunnelArguments()},
        RoundTripCase{"mapOrderKept", EncodableValue(EncodableMap{{"z", 1}, {"a", 2}, {"m", 3}})},
        RoundTripCase{"mapNonStringKeys",
                      EncodableValue(EncodableMap{{EncodableValue(), "null key"},
                                                  {int32_t{1}, "int32 key"},
                                                  {int64_t{1}, "int64 key"},
                                                  {2.5, "double key"},
                                                  {false, "bool key"},
                                                  {EncodableList{1, 2}, "list key"},
                                                  {EncodableMap{{"k", "v"}}, "map key"}})},
        RoundTripCase{"mapDuplicateKeysKept", EncodableValue(EncodableMap{{"a", 1}, {"a", 2}})},
        RoundTripCase{"stats",
                      EncodableValue(EncodableMap{{"bytesUp", std::numeric_limits<int64_t>::max()},
                                                  {"bytesDown", int64_t{0}}})},
        RoundTripCase{"nestedAtDepthLimit", nestedLists(StandardCodec::kMaxDepth)}),
    caseName);

// Ordinary comparison cannot check these: NaN differs from itself and -0.0 equals 0.0. The last
// value is a NaN with payload bits and its top fraction bit clear, so it also shows whether the
// bits pass through unchanged instead of being replaced by a standard NaN.
TEST(StandardCodecTest, KeepsNanAndNegativeZeroBitForBit) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), -0.0,
                             std::bit_cast<double>(uint64_t{0x7ff0000000000123})};
    for (double value : values) {
        const auto decoded = StandardCodec::decode(StandardCodec::encode(EncodableValue(value)));
        ASSERT_TRUE(decoded) << decoded.error;
        const double* number = std::get_if<double>(&*decoded.value);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(std::bit_cast<uint64_t>(*number), std::bit_cast<uint64_t>(value));
    }
}

// The bytes are written out by hand rather than produced by the codec, so they are an independent
// reference for the layout.
struct WireCase {
    std::string name;
    EncodableValue value;
    Bytes bytes;
};

class StandardCodecWireTest : public testing::TestWithParam<WireCase> {};

// The layout is shared with code on the other side of the channel, so it is pinned here.
TEST_P(StandardCodecWireTest, UsesTheDocumentedLayout) {
    EXPECT_EQ(StandardCodec::encode(GetParam().value), GetParam().bytes);
}

// A tag byte comes first, and null and the two booleans are nothing but their tag. Numbers are
// little-endian with a fixed width: -2 is fe ff ff ff, and 1.0, which is 0x3ff0000000000000, ends
// in f0 3f. String sizes count UTF-8 bytes, so "é" has size 2. A map holds its entry count, then
// each key directly followed by its value.
INSTANTIATE_TEST_SUITE_P(
    Layout, StandardCodecWireTest,
    testing::Values(WireCase{"null", EncodableValue(), {0x00}},
                    WireCase{"false", EncodableValue(false), {0x01}},
                    WireCase{"true", EncodableValue(true), {0x02}},
                    WireCase{"int32", EncodableValue(int32_t{-2}), {0x03, 0xfe, 0xff, 0xff, 0xff}},
                    WireCase{
                        "int64", EncodableValue(int64_t{0x0102}), {0x04, 2, 1, 0, 0, 0, 0, 0, 0}},
                    WireCase{"double", EncodableValue(1.0), {0x05, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
                    WireCase{"string", EncodableValue("é"), {0x06, 0x02, 0xc3, 0xa9}},
                    WireCase{"list", EncodableValue(EncodableList{true}), {0x07, 0x01, 0x02}},
                    WireCase{"map",
                             EncodableValue(EncodableMap{{0, EncodableValue()}}),
                             {0x08, 0x01, 0x03, 0, 0, 0, 0, 0x00}}),
    [](const testing::TestParamInfo<WireCase>& info) { return info.param.name; });

// Sizes up to 251 are the byte itself. From 252 on, 0xfc announces two little-endian bytes and
// 0xfd four, so 252 becomes fc fc 00 and 65536 becomes fd 00 00 01 00. The decoder refuses wider
// forms than needed, so the encoder has to switch at exactly these points.
TEST(StandardCodecTest, UsesTheShortestSizeForm) {
    const struct {
        std::size_t length;
        Bytes prefix;
    } cases[] = {{251, {0x06, 0xfb}},
                 {252, {0x06, 0xfc, 0xfc, 0x00}},
                 {65535, {0x06, 0xfc, 0xff, 0xff}},
                 {65536, {0x06, 0xfd, 0x00, 0x00, 0x01, 0x00}}};
    for (const auto& c : cases) {
        const Bytes bytes = StandardCodec::encode(EncodableValue(std::string(c.length, 'q')));
        // Asserted before the slice below, which would run past the end if the output were shorter
        // than the prefix.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix);
    }
}

// A call without an argument ends in the flag 0x00, while a null argument is the flag 0x01
// followed by the null tag. The receiver can therefore tell "nothing passed" from "null passed".
TEST(StandardCodecTest, MethodCallTellsNoArgumentFromNullArgument) {
    const MethodCall calls[] = {{"tearDownTunnel", std::nullopt},
                                {"tearDownTunnel", EncodableValue()},
                                {"establishTunnel", tunnelArguments()},
                                {"", std::nullopt},
                                {"método✓", EncodableValue("ü")}};
    for (const MethodCall& call : calls) {
        SCOPED_TRACE(call.method);
        const auto decoded = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
        ASSERT_TRUE(decoded) << decoded.error;
        EXPECT_EQ(decoded.value->method, call.method);
        EXPECT_EQ(decoded.value->arguments.has_value(), call.arguments.has_value());
        EXPECT_EQ(*decoded.value, call);
    }
    // The first two calls differ only in that argument, so their bytes must differ as well.
    EXPECT_NE(StandardCodec::encodeMethodCall(calls[0]), StandardCodec::encodeMethodCall(calls[1]));
}

// Equality covers the optional details too: an error without them, one with null details and one
// with a list must each come back as they were sent.
TEST(StandardCodecTest, ResponsesRoundTripInAllThreeKinds) {
    const MethodResponse responses[] = {
        MethodResponse::success(),
        MethodResponse::success(
            EncodableValue(EncodableMap{{"bytesUp", int64_t{1} << 40}, {"bytesDown", int64_t{3}}})),
        MethodResponse::error("INVALID_ARGUMENTS", "Expected a map"),
        MethodResponse::error("E", "", EncodableValue()),
        MethodResponse::error("WIREGUARD_NOT_INSTALLED", "Nicht installiert — ß",
                              EncodableValue(EncodableList{1, "two"})),
        MethodResponse::notImplemented()};
    for (const MethodResponse& response : responses) {
        const auto decoded = StandardCodec::decodeResponse(StandardCodec::encodeResponse(response));
        ASSERT_TRUE(decoded) << decoded.error;
        EXPECT_EQ(*decoded.value, response);
    }
}

// The three payloads share the text "x", so telling them apart rests on the leading tag: 0x06 for
// the string value, 0x40 for the call and 0x41 for the success answer. Each decoder is given both
// formats it must refuse.
TEST(StandardCodecTest, EnvelopesAreNotMistakenForEachOther) {
    const Bytes value = StandardCodec::encode(EncodableValue("x"));
    const Bytes call = StandardCodec::encodeMethodCall({"x", std::nullopt});
    const Bytes answer = StandardCodec::encodeResponse(MethodResponse::success("x"));
    EXPECT_FALSE(StandardCodec::decodeMethodCall(value));
    EXPECT_FALSE(StandardCodec::decodeMethodCall(answer));
    EXPECT_FALSE(StandardCodec::decodeResponse(value));
    EXPECT_FALSE(StandardCodec::decodeResponse(call));
    EXPECT_FALSE(StandardCodec::decode(call));
    EXPECT_FALSE(StandardCodec::decode(answer));
}

// The check has to reach every place where text can sit: values, map keys, list items, method
// names, and the code and message of an error. The two calls at the end that return true guard
// against a check that refuses everything.
TEST(StandardCodecTest, IsEncodableRejectsWhatCouldNotBeDecoded) {
    // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is a plain "(" and not a continuation byte,
    // so the text is invalid.
    const std::string badUtf8("\xc3\x28", 2);
    EXPECT_FALSE(StandardCodec::isEncodable(EncodableValue(badUtf8)));
    EXPECT_FALSE(StandardCodec::isEncodable(EncodableValue(EncodableMap{{badUtf8, 1}})));
    EXPECT_FALSE(StandardCodec::isEncodable(EncodableValue(EncodableList{1, badUtf8})));
    EXPECT_FALSE(StandardCodec::isEncodable(nestedLists(StandardCodec::kMaxDepth + 1)));
    EXPECT_FALSE(StandardCodec::isEncodable(MethodCall{badUtf8, std::nullopt}));
    EXPECT_FALSE(StandardCodec::isEncodable(MethodCall{"m", EncodableValue(badUtf8)}));
    EXPECT_FALSE(StandardCodec::isEncodable(MethodResponse::error(badUtf8, "m")));
    EXPECT_FALSE(StandardCodec::isEncodable(MethodResponse::error("c", badUtf8)));
    EXPECT_FALSE(StandardCodec::isEncodable(MethodResponse::success(badUtf8)));
    EXPECT_TRUE(StandardCodec::isEncodable(MethodCall{"m", tunnelArguments()}));
    EXPECT_TRUE(StandardCodec::isEncodable(MethodResponse::notImplemented()));

    // Such values still encode; the decoder is what refuses them.
    EXPECT_FALSE(StandardCodec::decode(StandardCodec::encode(EncodableValue(badUtf8))));
    // The encoder does not enforce the depth limit either, so getting bytes back from it does not
    // prove they can be read; isEncodable() is the check to make beforehand.
    EXPECT_FALSE(
        StandardCodec::decode(StandardCodec::encode(nestedLists(StandardCodec::kMaxDepth + 1))));
}

}  // namespace
}  // namespace quillmere::codec
