/*
 * Checks how the codec's value type identifies and compares its contents, and how it looks up map
 * entries. A parameterized suite runs one value of each kind through kindName() and isNull(). The
 * plain tests pin rules other code can lean on: text is stored as a string, equality is strict
 * about integer width and map order, and find() is a lookup that reports a miss with a null
 * pointer.
 */
#include "quillmere/codec/encodable_value.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace quillmere::codec {
namespace {

struct KindCase {
    EncodableValue value;
    std::string kind;
};

class EncodableValueKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(EncodableValueKindTest, NamesItsKind) {
    EXPECT_EQ(GetParam().value.kindName(), GetParam().kind);
    EXPECT_EQ(GetParam().value.isNull(), GetParam().kind == "null");
}

INSTANTIATE_TEST_SUITE_P(AllKinds, EncodableValueKindTest,
                         testing::Values(KindCase{EncodableValue(), "null"},
                                         KindCase{EncodableValue(true), "bool"},
                                         KindCase{EncodableValue(int32_t{7}), "int32"},
                                         KindCase{EncodableValue(int64_t{7}), "int64"},
                                         KindCase{EncodableValue(0.5), "double"},
                                         KindCase{EncodableValue("text"), "string"},
                                         KindCase{EncodableValue(EncodableList{}), "list"},
                                         KindCase{EncodableValue(EncodableMap{}), "map"}));

// A char pointer converts to bool more readily than to std::string in overload resolution, so the
// held alternative is asserted before the text is compared.
TEST(EncodableValueTest, StringLiteralsAndViewsBecomeStrings) {
    const EncodableValue fromLiteral("wg0");
    const EncodableValue fromView(std::string_view("wg0"));
    ASSERT_TRUE(std::holds_alternative<std::string>(fromLiteral));
    EXPECT_EQ(*std::get_if<std::string>(&fromLiteral), "wg0");
    EXPECT_EQ(fromLiteral, fromView);
}

// A bare 1 is an int and becomes an int32. Maps compare as entry sequences, so {a, b} and {b, a}
// differ although they hold the same pairs.
TEST(EncodableValueTest, EqualityTellsIntegerWidthsAndMapOrderApart) {
    EXPECT_NE(EncodableValue(int32_t{1}), EncodableValue(int64_t{1}));
    EXPECT_NE(EncodableValue(int32_t{1}), EncodableValue(true));
    const EncodableMap ab{{"a", 1}, {"b", 2}};
    const EncodableMap ba{{"b", 2}, {"a", 1}};
    EXPECT_NE(EncodableValue(ab), EncodableValue(ba));
    EXPECT_EQ(EncodableValue(ab), EncodableValue(EncodableMap{{"a", 1}, {"b", 2}}));
}

// The int32 key 1 is passed over for "1", and of the two "1" entries the earlier wins. A present
// key with a null value gives a pointer to that null, so callers must tell it apart from nullptr.
TEST(EncodableValueTest, FindReturnsTheFirstEntryWithThatStringKey) {
    const EncodableValue map(EncodableMap{
        {int32_t{1}, "int key"}, {"1", "first"}, {"key", EncodableValue()}, {"1", "second"}});
    ASSERT_NE(map.find("1"), nullptr);
    EXPECT_EQ(*map.find("1"), EncodableValue("first"));
    ASSERT_NE(map.find("key"), nullptr);
    EXPECT_TRUE(map.find("key")->isNull());
    EXPECT_EQ(map.find("missing"), nullptr);
    EXPECT_EQ(map.find(""), nullptr);
}

// The list case holds the searched text twice, so treating neighbouring items as key and value
// would wrongly find it.
TEST(EncodableValueTest, FindOnNonMapsIsNull) {
    EXPECT_EQ(EncodableValue().find("a"), nullptr);
    EXPECT_EQ(EncodableValue("a").find("a"), nullptr);
    EXPECT_EQ(EncodableValue(EncodableList{"a", "a"}).find("a"), nullptr);
}

}  // namespace
}  // namespace quillmere::codec
