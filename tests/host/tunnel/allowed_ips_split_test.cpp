/*
 * Checks SplitDefaultRoutes as a pure text function: a list of allowed IPs goes in and the
 * rewritten list is compared whole. Order, the ", " separator and dropped empty entries therefore
 * all count.
 */
#include "quillmere/tunnel/allowed_ips_split.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillmere::tunnel
