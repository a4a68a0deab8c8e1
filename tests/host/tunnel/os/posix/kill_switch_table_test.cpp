#include "quillmere/tunnel/os/kill_switch_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmere::tunnel::os {
namespace {

struct TableCase {
    const char* name;
    TunnelEndpoint endpoint;
    // The two endpoint rules the table must hold, output then input.
    const char* allowOut;
    const char* allowIn;
};

class KillSwitchTableTextTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(KillSwitchTableTextTest, ReplacesOurTableAndAllowsOnlyTheEndpoint) {
    const TableCase& c = GetParam();
    const auto text = KillSwitchTableText(c.endpoint, "Quillmere");
    ASSERT_TRUE(text.has_value());
    const std::string expected = std::string("table inet quillmere\n") +
                                 "delete table inet quillmere\n"
                                 "table inet quillmere {\n"
                                 "\tchain output {\n"
                                 "\t\ttype filter hook output priority filter; policy drop;\n"
                                 "\t\toifname \"lo\" accept\n"
                                 "\t\toifname \"Quillmere\" accept\n"
                                 "\t\t" +
                                 c.allowOut +
                                 "\n"
                                 "\t\tudp sport 68 udp dport 67 accept\n"
                                 "\t\tudp sport 546 udp dport 547 accept\n"
                                 "\t\ticmpv6 type { nd-router-solicit, nd-router-advert, "
                                 "nd-neighbor-solicit, nd-neighbor-advert, nd-redirect } accept\n"
                                 "\t\treject with icmpx type admin-prohibited\n"
                                 "\t}\n"
                                 "\tchain input {\n"
                                 "\t\ttype filter hook input priority filter; policy drop;\n"
                                 "\t\tiifname \"lo\" accept\n"
                                 "\t\tiifname \"Quillmere\" accept\n"
                                 "\t\t" +
                                 c.allowIn +
                                 "\n"
                                 "\t\tudp sport 67 udp dport 68 accept\n"
                                 "\t\tudp sport 547 udp dport 546 accept\n"
                                 "\t\ticmpv6 type { nd-router-solicit, nd-router-advert, "
                                 "nd-neighbor-solicit, nd-neighbor-advert, nd-redirect } accept\n"
                                 "\t}\n"
                                 "\tchain forward {\n"
                                 "\t\ttype filter hook forward priority filter; policy drop;\n"
                                 "\t\toifname \"Quillmere\" accept\n"
                                 "\t\tiifname \"Quillmere\" ct state established,related accept\n"
                                 "\t}\n"
                                 "}\n";
    EXPECT_EQ(*text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, KillSwitchTableTextTest,
    ::testing::Values(
        TableCase{"Ipv4",
                  {"192.0.2.1", 51820},
                  "ip daddr 192.0.2.1 udp dport 51820 accept",
                  "ip saddr 192.0.2.1 udp sport 51820 ct state established,related accept"},
        TableCase{"Ipv4LowPort",
                  {"203.0.113.7", 1},
                  "ip daddr 203.0.113.7 udp dport 1 accept",
                  "ip saddr 203.0.113.7 udp sport 1 ct state established,related accept"},
        TableCase{"Ipv4HighPort",
                  {"198.51.100.200", 65535},
                  "ip daddr 198.51.100.200 udp dport 65535 accept",
                  "ip saddr 198.51.100.200 udp sport 65535 ct state established,related accept"},
        TableCase{"Ipv6",
                  {"2001:db8::1", 443},
                  "ip6 daddr 2001:db8::1 udp dport 443 accept",
                  "ip6 saddr 2001:db8::1 udp sport 443 ct state established,related accept"},
        // Written in its canonical form, whatever form it came in.
        TableCase{"Ipv6Long",
                  {"2001:0DB8:0000:0000:0000:0000:0000:0042", 51820},
                  "ip6 daddr 2001:db8::42 udp dport 51820 accept",
                  "ip6 saddr 2001:db8::42 udp sport 51820 ct state established,related accept"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    TunnelEndpoint endpoint;
    const char* interfaceName;
};

class KillSwitchTableRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(KillSwitchTableRefusalTest, NoTextForValuesThatAreNotPlainLiterals) {
    EXPECT_EQ(KillSwitchTableText(GetParam().endpoint, GetParam().interfaceName), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Values, KillSwitchTableRefusalTest,
    ::testing::Values(RefusedCase{"HostName", {"vpn.example.net", 51820}, "Quillmere"},
                      RefusedCase{"Empty", {"", 51820}, "Quillmere"},
                      RefusedCase{"RuleInAddress", {"192.0.2.1 accept", 51820}, "Quillmere"},
                      RefusedCase{"LineBreak", {"192.0.2.1\n", 51820}, "Quillmere"},
                      RefusedCase{"PortZero", {"192.0.2.1", 0}, "Quillmere"},
                      RefusedCase{"QuoteInInterface", {"192.0.2.1", 51820}, "Quill\"mere"},
                      RefusedCase{"LongInterface", {"192.0.2.1", 51820}, "Quillmere012345678"},
                      RefusedCase{"EmptyInterface", {"192.0.2.1", 51820}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KillSwitchRemovalTextTest, DeletesOnlyOurTableAndNeedsNoneToExist) {
    EXPECT_EQ(KillSwitchRemovalText(), "table inet quillmere\ndelete table inet quillmere\n");
}

struct SplitCase {
    const char* name;
    const char* endpoint;
    std::optional<std::string> host;
    std::uint16_t port;
};

class SplitEndpointTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitEndpointTest, HostAndPortAsWireGuardReadsThem) {
    const auto parts = SplitEndpoint(GetParam().endpoint);
    ASSERT_EQ(parts.has_value(), GetParam().host.has_value());
    if (parts) {
        EXPECT_EQ(parts->host, *GetParam().host);
        EXPECT_EQ(parts->port, GetParam().port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, SplitEndpointTest,
    ::testing::Values(SplitCase{"Ipv4", "192.0.2.1:51820", "192.0.2.1", 51820},
                      SplitCase{"Name", "vpn.example.net:443", "vpn.example.net", 443},
                      SplitCase{"BracketedIpv6", "[2001:db8::1]:51820", "2001:db8::1", 51820},
                      SplitCase{"NoPort", "192.0.2.1", std::nullopt, 0},
                      SplitCase{"EmptyPort", "192.0.2.1:", std::nullopt, 0},
                      SplitCase{"PortZero", "192.0.2.1:0", std::nullopt, 0},
                      SplitCase{"PortTooLarge", "192.0.2.1:65536", std::nullopt, 0},
                      SplitCase{"PortNotNumber", "192.0.2.1:51x", std::nullopt, 0},
                      SplitCase{"NoHost", ":51820", std::nullopt, 0},
                      SplitCase{"UnclosedBracket", "[2001:db8::1:51820", std::nullopt, 0},
                      SplitCase{"BracketWithoutPort", "[2001:db8::1]", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::tunnel::os
