/*
 * Checks two functions that work on comma-separated lists of address ranges. One replaces each /0
 * route with the two /1 routes that cover the same addresses; the other appends ::/0 to a list
 * that has no IPv6 entry. Each has a table of cases run through one parameterised test, and a
 * case's name becomes the end of the test's name. Results are compared as whole strings, so the
 * order of entries and the ", " between them are part of the contract.
 */
#include "quillmere/tunnel/allowed_ips_split.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmere::tunnel {
namespace {

struct SplitCase {
    const char* name;
    const char* allowedIps;
    const char* expected;
};

class SplitDefaultRoutesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDefaultRoutesTest, EachDefaultRouteBecomesItsTwoHalves) {
    EXPECT_EQ(SplitDefaultRoutes(GetParam().allowedIps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SplitDefaultRoutesTest,
    ::testing::Values(
        SplitCase{"Ipv4Default", "0.0.0.0/0", "0.0.0.0/1, 128.0.0.0/1"},
        SplitCase{"Ipv6Default", "::/0", "::/1, 8000::/1"},
        SplitCase{"Both", "0.0.0.0/0, ::/0", "0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1"},
        SplitCase{"BothNoBlanks", "::/0,0.0.0.0/0", "::/1, 8000::/1, 0.0.0.0/1, 128.0.0.0/1"},
        SplitCase{"MixedWithOthers", "10.8.0.0/24, 0.0.0.0/0, fd00::/8",
                  "10.8.0.0/24, 0.0.0.0/1, 128.0.0.0/1, fd00::/8"},
        SplitCase{"NoDefault", "10.8.0.0/24,192.168.7.0/24", "10.8.0.0/24, 192.168.7.0/24"},
        SplitCase{"AlreadyHalves", "0.0.0.0/1, 128.0.0.0/1", "0.0.0.0/1, 128.0.0.0/1"},
        SplitCase{"HostRouteNotDefault", "0.0.0.0/32", "0.0.0.0/32"},
        SplitCase{"EmptyEntries", " , 0.0.0.0/0 ,, ", "0.0.0.0/1, 128.0.0.0/1"},
        SplitCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct Ipv6Case {
    const char* name;
    const char* allowedIps;
    // The whole rewritten list, or nullopt when the input already has an IPv6 range and is to stay
    // as it is.
    std::optional<std::string> expected;
};

class WithIpv6DefaultRouteTest : public ::testing::TestWithParam<Ipv6Case> {};

TEST_P(WithIpv6DefaultRouteTest, AddsTheIpv6DefaultOnlyWhenNoIpv6RangeIsNamed) {
    EXPECT_EQ(WithIpv6DefaultRoute(GetParam().allowedIps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, WithIpv6DefaultRouteTest,
    ::testing::Values(Ipv6Case{"Ipv4DefaultOnly", "0.0.0.0/0", "0.0.0.0/0, ::/0"},
                      Ipv6Case{"Ipv4RangesOnly", "10.0.0.0/8,192.168.7.0/24",
                               "10.0.0.0/8, 192.168.7.0/24, ::/0"},
                      Ipv6Case{"EmptyEntriesDropped", " 0.0.0.0/0 ,, ", "0.0.0.0/0, ::/0"},
                      Ipv6Case{"AlreadyBoth", "0.0.0.0/0, ::/0", std::nullopt},
                      // A range of its own is the session's choice: it is kept as it is.
                      Ipv6Case{"OwnIpv6Range", "0.0.0.0/0, fd00::/8", std::nullopt},
                      Ipv6Case{"Ipv6HalvesAlready", "::/1, 8000::/1", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::tunnel
