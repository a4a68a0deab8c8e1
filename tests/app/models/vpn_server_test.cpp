/*
 * Checks how a server entry is read from JSON: lenient for the text fields, strict for the load.
 * Values of any kind become text by the general value rule, and missing or null fields get
 * defaults. The load must be a number or null; another kind, or an entry that is not an object,
 * raises a type error whose message names field, kind and value.
 */
#include "app/models/vpn_server.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/models/type_error.h"

namespace {

using nlohmann::ordered_json;

struct ServerCase {
    const char* name;
    const char* json;
    VpnServer expected;
};

class VpnServerTest : public testing::TestWithParam<ServerCase> {};

TEST_P(VpnServerTest, ReadsTextFieldsOfAnyKindAndTheLoad) {
    // The whole entry is compared, so each case also pins the defaults of the fields it leaves
    // out.
    EXPECT_EQ(VpnServer::fromJson(ordered_json::parse(GetParam().json)), GetParam().expected);
}

// A missing or null name reads as Unknown, but an empty one is kept. A real load loses its
// fraction toward zero, so 37.9 gives 37 and -2.9 gives -2. Loads above the 64-bit signed range,
// such as 1e300 or 18446744073709551615, stop at its maximum and do not wrap.
INSTANTIATE_TEST_SUITE_P(
    Entries, VpnServerTest,
    testing::Values(
        ServerCase{"Complete",
                   R"({"id":"de-1","name":"Frankfurt","country":"Germany","load":42,"host":"x"})",
                   VpnServer("de-1", "Frankfurt", "Germany", 42)},
        ServerCase{"Empty", "{}", VpnServer("", "Unknown", "", 0)},
        ServerCase{"Nulls", R"({"id":null,"name":null,"country":null,"load":null})",
                   VpnServer("", "Unknown", "", 0)},
        ServerCase{"NumericId", R"({"id":12,"name":"N"})", VpnServer("12", "N", "", 0)},
        ServerCase{"RealId", R"({"id":2.0,"country":false})",
                   VpnServer("2.0", "Unknown", "false", 0)},
        ServerCase{"ListAndObjectAsText", R"({"id":[1,"a"],"name":{"k":null}})",
                   VpnServer("[1, a]", "{k: null}", "", 0)},
        ServerCase{"RealLoadCutTowardZero", R"({"load":37.9})", VpnServer("", "Unknown", "", 37)},
        ServerCase{"NegativeRealLoadCutTowardZero", R"({"load":-2.9})",
                   VpnServer("", "Unknown", "", -2)},
        ServerCase{"EmptyNameKept", R"({"name":""})", VpnServer("", "", "", 0)},
        ServerCase{"HugeRealLoadSaturates", R"({"load":1e300})",
                   VpnServer("", "Unknown", "", std::numeric_limits<std::int64_t>::max())},
        ServerCase{"HugeUnsignedLoadSaturates", R"({"load":18446744073709551615})",
                   VpnServer("", "Unknown", "", std::numeric_limits<std::int64_t>::max())}),
    [](const testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

class VpnServerTypeErrorTest : public testing::TestWithParam<const char*> {};

// Numeric text such as "45" is refused too: the load is not converted from a string, although the
// text fields accept numbers.
TEST_P(VpnServerTypeErrorTest, LoadOfAnotherKindOrANonObjectFails) {
    EXPECT_THROW(VpnServer::fromJson(ordered_json::parse(GetParam())), TypeError);
}

INSTANTIATE_TEST_SUITE_P(Entries, VpnServerTypeErrorTest,
                         testing::Values(R"({"load":"45"})", R"({"load":[1]})", R"({"load":true})",
                                         R"({"load":{}})", "[]", "7", "\"server\"", "null"));

TEST(VpnServerTypeErrorText, NamesTheFieldAndTheKind) {
    try {
        VpnServer::fromJson(ordered_json::parse(R"({"id":"a","load":"45"})"));
        // Makes the test fail when nothing is thrown, since the check in the handler would then
        // never run.
        FAIL() << "no type error";
    } catch (const TypeError& error) {
        EXPECT_EQ(error.message(), "server \"load\" must be a number or null, not string (45)");
    }
}

}  // namespace
