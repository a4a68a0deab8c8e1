/*
 * Checks the short text that stands for the machine's default routes, built from tables laid out
 * like /proc/net/route and /proc/net/ipv6_route. Each route that counts gives its family,
 * interface, gateway and metric, and routes are joined with "; ", IPv4 first. Routes on the
 * tunnel's own interface, routes that are down and ranges narrower than /0 must not appear. Two
 * such texts can then be compared to tell whether the network changed, which the last test does.
 */
#include "quillmere/tunnel/os/default_route.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quillmere::tunnel::os {
namespace {

constexpr const char* kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// The kernel's unreachable default in every IPv6 table, on loopback.
constexpr const char* kIpv6Unreachable =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

struct RouteCase {
    const char* name;
    std::string ipv4;
    std::string ipv6;
    const char* signature;
};

// Without this, GoogleTest would print the case as raw bytes instead of its name.
void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name;
}

class DefaultRouteSignatureTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DefaultRouteSignatureTest, NamesOnlyTheMachinesOwnDefaultRoutes) {
    const RouteCase& c = GetParam();
    // The third argument names the interface whose routes are left out.
    EXPECT_EQ(DefaultRouteSignatureOf(c.ipv4, c.ipv6, "Quillmere"), c.signature);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DefaultRouteSignatureTest,
    ::testing::Values(
        RouteCase{"Nothing", kIpv4Header, "", ""},
        RouteCase{"OnlyTheSubnet",
                  std::string(kIpv4Header) +
                      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
                  kIpv6Unreachable, ""},
        RouteCase{"Ipv4Default",
                  std::string(kIpv4Header) +
                      "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                      "eth0\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
                  kIpv6Unreachable, "4 eth0 010200C0 100"},
        // wg-quick's own default lives in its table and on the tunnel's interface.
        RouteCase{"TheTunnelsOwnLeftOut",
                  std::string(kIpv4Header) +
                      "Quillmere\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 00000400 00000001 00000000 00000001 "
                  "Quillmere\n",
                  ""},
        RouteCase{"DownRoutesLeftOut",
                  std::string(kIpv4Header) +
                      "eth0\t00000000\t010200C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n",
                  "", ""},
        RouteCase{"BothFamiliesInOneOrder",
                  std::string(kIpv4Header) +
                      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 "
                  "wlan0\n" +
                      std::string(kIpv6Unreachable),
                  "4 wlan0 0101A8C0 600; 6 wlan0 fe800000000000000000000000000001 00000400"},
        // wg-quick without its policy table (or another VPN) routes the two halves; neither
        // half is a default route.
        RouteCase{"HalvesAreNotTheDefault",
                  std::string(kIpv4Header) +
                      "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000080\t0\t0\t0\n"
                      "eth0\t00000080\t010200C0\t0003\t0\t0\t0\t00000080\t0\t0\t0\n",
                  "00000000000000000000000000000000 01 00000000000000000000000000000000 00 "
                  "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 "
                  "eth0\n",
                  ""},
        RouteCase{"Garbage", "not a table\n\t\t\n", "x y z\n", ""}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

TEST(DefaultRouteSignatureChangeTest, ANewGatewayOrInterfaceIsAChange) {
    const std::string header = kIpv4Header;
    // Builds a table with one IPv4 route and no IPv6 table, so a difference between two results
    // can come only from that line.
    const auto signature = [&](const char* line) {
        return DefaultRouteSignatureOf(header + line, "", "Quillmere");
    };
    const std::string home =
        signature("eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    // The same line must give the same text again, or an unchanged network would look like a
    // change. The next two lines alter one field each: the gateway's last byte from 1 to 7, then
    // the interface.
    EXPECT_EQ(home, signature("eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"));
    EXPECT_NE(home, signature("eth0\t00000000\t070200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"));
    EXPECT_NE(home, signature("wlan0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"));
}

}  // namespace
}  // namespace quillmere::tunnel::os
