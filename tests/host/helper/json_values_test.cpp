/*
 * Tables of cases check the conversions between JSON text, codec values and method responses, in
 * both directions. Each table entry goes through one parameterized test body, and its name becomes
 * the suffix of the test name. Calls and responses are compared as dumped text, so key order and
 * the absence of optional keys count as well as the values. The round-trip test then feeds the
 * writer's own output to the reader, and the last two tests cover texts that are no response and
 * the writing of calls.
 */
#include "json_values.h"

#include <gtest/gtest.h>

namespace quillmere::helper {
namespace {

using codec::EncodableList;
using codec::EncodableMap;
using codec::EncodableValue;
using codec::MethodResponse;
using Json = nlohmann::ordered_json;

// The JSON is kept as text and parsed in the test body, so how the parser classes a number is part
// of what a case checks.
struct ToValueCase {
    const char* name;
    std::string json;
    EncodableValue expected;
};

class JsonToEncodableTest : public ::testing::TestWithParam<ToValueCase> {};

TEST_P(JsonToEncodableTest, KeepsKindsAndOrder) {
    EXPECT_EQ(JsonToEncodable(Json::parse(GetParam().json)), GetParam().expected);
}

// An integer takes the narrowest kind that holds it: 2147483647 is still int32, 2147483648 needs
// int64, and 18446744073709551615 is past int64 and becomes a double. Digits in quotes stay a
// string.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonToEncodableTest,
    ::testing::Values(
        ToValueCase{"Null", "null", EncodableValue()},
        ToValueCase{"Bool", "true", EncodableValue(true)},
        ToValueCase{"SmallInteger", "-12", EncodableValue(int32_t{-12})},
        ToValueCase{"Int32Limit", "2147483647", EncodableValue(int32_t{2147483647})},
        ToValueCase{"BeyondInt32", "2147483648", EncodableValue(int64_t{2147483648LL})},
        ToValueCase{"NegativeBeyondInt32", "-2147483649", EncodableValue(int64_t{-2147483649LL})},
        ToValueCase{"BeyondInt64", "18446744073709551615", EncodableValue(18446744073709551615.0)},
        ToValueCase{"Double", "1.5", EncodableValue(1.5)},
        ToValueCase{"String", "\"10.0.0.2\"", EncodableValue("10.0.0.2")},
        ToValueCase{"NumberLikeStringStaysString", "\"51820\"", EncodableValue("51820")},
        ToValueCase{"List", "[1,\"a\",null]",
                    EncodableValue(EncodableList{int32_t{1}, "a", EncodableValue()})},
        ToValueCase{"MapKeepsOrder", "{\"z\":1,\"a\":{\"k\":[]}}",
                    EncodableValue(EncodableMap{{"z", int32_t{1}},
                                                {"a", EncodableMap{{"k", EncodableList{}}}}})}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResponseCase {
    const char* name;
    MethodResponse response;
    std::string expected;
};

class ResponseToJsonTest : public ::testing::TestWithParam<ResponseCase> {};

// dump() without an indent writes no line breaks, which the pipe needs because a line break ends a
// message there.
TEST_P(ResponseToJsonTest, OneLineShapes) {
    EXPECT_EQ(ResponseToJson(GetParam().response).dump(), GetParam().expected);
}

// "details" is written only when the error carries some. JSON keys must be strings, so the integer
// key 3 comes out as "3".
INSTANTIATE_TEST_SUITE_P(
    Shapes, ResponseToJsonTest,
    ::testing::Values(
        ResponseCase{"SuccessNull", MethodResponse::success(), "{\"ok\":null}"},
        ResponseCase{"Stats",
                     MethodResponse::success(EncodableMap{{"bytesUp", int64_t{1}},
                                                          {"bytesDown", int64_t{5000000000LL}}}),
                     "{\"ok\":{\"bytesUp\":1,\"bytesDown\":5000000000}}"},
        ResponseCase{"Error", MethodResponse::error("INVALID_CONFIG", "required"),
                     "{\"error\":{\"code\":\"INVALID_CONFIG\",\"message\":\"required\"}}"},
        ResponseCase{"ErrorWithDetails", MethodResponse::error("X", "m", EncodableValue(true)),
                     "{\"error\":{\"code\":\"X\",\"message\":\"m\",\"details\":true}}"},
        ResponseCase{"NotImplemented", MethodResponse::notImplemented(),
                     "{\"notImplemented\":true}"},
        ResponseCase{"NonStringKey", MethodResponse::success(EncodableMap{{int32_t{3}, "x"}}),
                     "{\"ok\":{\"3\":\"x\"}}"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the host reads back from the helper is what the helper wrote.
TEST(ResponseFromJsonTest, ReadsBackEveryAnswerTheHelperWrites) {
    // The counters lie on either side of the int32 limit: 5000000000 is given as int64 and 7 as
    // int32, the same kinds the first table expects for such numbers.
    const MethodResponse answers[] = {
        MethodResponse::success(),
        MethodResponse::success(EncodableValue(
            EncodableMap{{EncodableValue("bytesUp"), EncodableValue(int64_t{5000000000LL})},
                         {EncodableValue("bytesDown"), EncodableValue(int32_t{7})}})),
        MethodResponse::success(EncodableValue(true)),
        MethodResponse::error("TUNNEL_START_FAILED", "wg-quick failed (exit code: 1)"),
        MethodResponse::error("X", "with details", EncodableValue("more")),
        MethodResponse::notImplemented(),
    };
    for (const MethodResponse& answer : answers) {
        const auto line = ResponseToJson(answer).dump();
        const auto read = ResponseFromJson(Json::parse(line));
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(read.has_value()) << line;
        EXPECT_EQ(*read, answer) << line;
    }
}

TEST(ResponseFromJsonTest, AnythingElseIsNoAnswer) {
    // An answer needs exactly one outcome, so "ok" beside "error" is refused, and an error needs
    // both its code and its message as strings.
    for (const char* text : {"null", "[]", "{}", R"({"badInput":"x"})", R"({"ok":1,"error":{}})",
                             R"({"error":"text"})", R"({"error":{"code":1,"message":"m"}})",
                             R"({"error":{"code":"C"}})", R"({"ready":true})"}) {
        EXPECT_FALSE(ResponseFromJson(Json::parse(text)).has_value()) << text;
    }
}

TEST(CallToJsonTest, WritesWhatReadCallLineReads) {
    // A call without arguments leaves the key out altogether instead of writing null.
    EXPECT_EQ(CallToJson({"getTunnelStats", std::nullopt}).dump(),
              R"({"method":"getTunnelStats"})");
    EXPECT_EQ(CallToJson({"tearDownOnExit", EncodableValue("onDestroy")}).dump(),
              R"({"method":"tearDownOnExit","arguments":"onDestroy"})");
    EXPECT_EQ(
        CallToJson({"establishTunnel", EncodableValue(EncodableMap{
                                           {EncodableValue("dns"), EncodableValue("9.9.9.9")}})})
            .dump(),
        R"({"method":"establishTunnel","arguments":{"dns":"9.9.9.9"}})");
}

}  // namespace
}  // namespace quillmere::helper
