/*
 * Pins the rules that turn JSON values into plain text for fields and for log lines, together with
 * the white space trimming used on such text. A table of parsed values checks that both
 * conversions agree, and separate tests cover reals, the bare null where they differ, and lists of
 * keys. Strings appear without quotes at any depth, so the result is meant for reading and is not
 * JSON again.
 */
#include "app/models/json_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

struct TextCase {
    const char* name;
    const char* json;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonTextOfParsedValue : public testing::TestWithParam<TextCase> {};

// Both conversions must give the same text here. The table therefore holds no bare null, which the
// two treat differently, and no private key names, whose values are masked in log text.
TEST_P(JsonTextOfParsedValue, FollowsTheValueToTextRule) {
    const Json value = Json::parse(GetParam().json);
    EXPECT_EQ(JsonText::toText(value), GetParam().text);
    EXPECT_EQ(JsonText::logText(value), GetParam().text);
}

// Reals are written plainly from 0.000001 up to below 1e21 and with an exponent outside that
// range, where at least one digit follows the point and the exponent has two digits or more: 1e21
// gives 1.0e+21 and 1.5e-7 gives 1.5e-07. An integer too large for 64 bits is parsed as a real, so
// 1 followed by 29 zeros comes out as 1.0e+29.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonTextOfParsedValue,
    testing::Values(
        TextCase{"String", R"("10.8.0.2/24")", "10.8.0.2/24"},
        TextCase{"StringKeepsBlanksAndQuotes", R"("  say \"hi\"  ")", "  say \"hi\"  "},
        TextCase{"EmptyString", R"("")", ""},
        TextCase{"NonAsciiString", R"("Zürich \u00e9\u4e2d")", "Zürich é中"},
        TextCase{"True", "true", "true"}, TextCase{"False", "false", "false"},
        TextCase{"Zero", "0", "0"}, TextCase{"Negative", "-42", "-42"},
        TextCase{"Int64Min", "-9223372036854775808", "-9223372036854775808"},
        TextCase{"Uint64Max", "18446744073709551615", "18446744073709551615"},
        TextCase{"RealWithZeroFraction", "2.0", "2.0"},
        TextCase{"RealFromExponentInteger", "5e2", "500.0"}, TextCase{"RealTenth", "0.1", "0.1"},
        TextCase{"RealLoad", "37.9", "37.9"}, TextCase{"NegativeZero", "-0.0", "-0.0"},
        TextCase{"ShortestRoundTrip", "0.30000000000000004", "0.30000000000000004"},
        TextCase{"LargeRealBelowLimitIsPlain", "1e16", "10000000000000000.0"},
        TextCase{"LargestPlainReal", "9.99e20", "999000000000000000000.0"},
        TextCase{"SmallRealAtLimitIsPlain", "0.000001", "0.000001"},
        TextCase{"SmallRealIsPlain", "0.000015", "0.000015"},
        TextCase{"NegativeSmallRealIsPlain", "-0.000015", "-0.000015"},
        TextCase{"LargeRealUsesExponent", "1e21", "1.0e+21"},
        TextCase{"SmallRealUsesExponent", "1.5e-7", "1.5e-07"},
        TextCase{"IntegerBeyondUint64IsReal", "100000000000000000000000000000", "1.0e+29"},
        TextCase{"EmptyList", "[]", "[]"},
        TextCase{"List", R"(["0.0.0.0/0", "::/0"])", "[0.0.0.0/0, ::/0]"},
        TextCase{"MixedList", R"([1, 2.5, true, null, "x", [], {}])",
                 "[1, 2.5, true, null, x, [], {}]"},
        TextCase{"EmptyObject", "{}", "{}"},
        TextCase{"ObjectKeepsKeyOrder", R"({"z": 1, "a": "b", "m": null})",
                 "{z: 1, a: b, m: null}"},
        TextCase{"NestedContainers", R"({"peer": {"ips": ["10.0.0.1", 2]}, "n": [{"k": false}]})",
                 "{peer: {ips: [10.0.0.1, 2]}, n: [{k: false}]}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonTextTest, RealsReadBackAsTheSameNumber) {
    // The list reaches the smallest and the largest finite double. The literal 9007199254740993.0
    // is 2^53 + 1, which a double cannot hold; it is already rounded to 9007199254740992 here, and
    // that is the number the text must give back.
    const double values[] = {
        0.1,  1.0 / 3.0, 2.5e-300,           5e-324,       1.7976931348623157e308, -123.456,
        1e15, 1e16,      9007199254740993.0, 6.02214076e23};
    for (double value : values) {
        const std::string text = JsonText::toText(Json(value));
        // Exact equality is intended: the text must carry enough digits to restore the same
        // double, not one close to it.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        const auto point = text.find('.');
        ASSERT_NE(point, std::string::npos) << text;
        // These assertions guard the index used next. They also demand a digit after the point
        // even for whole numbers, so that a real can be told from an integer.
        ASSERT_LT(point + 1, text.size()) << text;
        // The cast is needed because isdigit is undefined for negative char values.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[point + 1]))) << text;
    }
}

// JSON has no notation for these values, so they are built from doubles instead of being parsed.
TEST(JsonTextTest, NonFiniteRealsHaveNames) {
    EXPECT_EQ(JsonText::toText(Json(std::numeric_limits<double>::quiet_NaN())), "NaN");
    EXPECT_EQ(JsonText::toText(Json(std::numeric_limits<double>::infinity())), "Infinity");
    EXPECT_EQ(JsonText::toText(Json(-std::numeric_limits<double>::infinity())), "-Infinity");
}

TEST(JsonTextTest, NullHasNoTextOnItsOwnButIsNamedInLogs) {
    EXPECT_EQ(JsonText::toText(Json(nullptr)), "");
    EXPECT_EQ(JsonText::logText(Json(nullptr)), "null");
    // Inside a container null is named even by toText; the empty text applies to a null that
    // stands alone.
    EXPECT_EQ(JsonText::toText(Json::parse("[null]")), "[null]");
}

TEST(JsonTextTest, KeysTextListsKeysInOrder) {
    EXPECT_EQ(JsonText::keysText(Json::parse(R"({"b": 1, "a": {"x": 2}, "c": null})")),
              "[b, a, c]");
    EXPECT_EQ(JsonText::keysText(Json::object()), "[]");
    // Anything that is not an object counts as having no keys, and it gives the same text as an
    // empty object instead of an error.
    EXPECT_EQ(JsonText::keysText(Json::parse("[1, 2]")), "[]");
    EXPECT_EQ(JsonText::keysText(Json(nullptr)), "[]");
}

struct TrimCase {
    const char* name;
    std::string input;
    std::string trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonTextTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(JsonTextTrim, RemovesLeadingAndTrailingWhiteSpaceOnly) {
    EXPECT_EQ(JsonText::trim(GetParam().input), GetParam().trimmed);
    // Blank must mean exactly that trimming leaves nothing, so one expected text serves both
    // checks.
    EXPECT_EQ(JsonText::isBlank(GetParam().input), GetParam().trimmed.empty());
}

// White space goes beyond ASCII: no-break, ideographic and other Unicode spaces are removed, and
// so is a byte order mark, while a zero width space stays. The inputs are UTF-8 bytes, and an
// accented letter at the edge must keep both of its bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonTextTrim,
    testing::Values(TrimCase{"Empty", "", ""}, TrimCase{"Spaces", "   ", ""},
                    TrimCase{"AsciiControls", "\t\n\v\f\r ", ""},
                    TrimCase{"Untouched", "10.1.2.3/32", "10.1.2.3/32"},
                    TrimCase{"Around", "  10.1.2.3/32 \n", "10.1.2.3/32"},
                    TrimCase{"InnerSpaceKept", " 1.1.1.1, 1.0.0.1 ", "1.1.1.1, 1.0.0.1"},
                    TrimCase{"NoBreakSpace", "\xC2\xA0x\xC2\xA0", "x"},
                    TrimCase{"IdeographicAndLineSeparator", "\xE3\x80\x80x\xE2\x80\xA8", "x"},
                    TrimCase{"ByteOrderMark", "\xEF\xBB\xBFkey", "key"},
                    TrimCase{"OnlyUnicodeSpace", "\xE2\x80\x83\xE2\x80\x8A", ""},
                    TrimCase{"NonSpaceUnicodeKept", "\xC3\xA9 ", "\xC3\xA9"},
                    TrimCase{"ZeroWidthSpaceIsNotWhiteSpace", "\xE2\x80\x8B", "\xE2\x80\x8B"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
