#include "app/models/custom_dns.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct AcceptedCase {
    const char* name;
    const char* text;
    std::vector<std::string> servers;
};

class CustomDnsAcceptsTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(CustomDnsAcceptsTest, GivesTheServersInCanonicalForm) {
    const CustomDns::Parsed parsed = CustomDns::parse(GetParam().text);
    EXPECT_EQ(parsed.error, std::nullopt);
    EXPECT_EQ(parsed.servers, GetParam().servers);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CustomDnsAcceptsTest,
    testing::Values(
        AcceptedCase{"OneIpv4", "9.9.9.9", {"9.9.9.9"}},
        AcceptedCase{"CommaSeparated", "9.9.9.9,149.112.112.112", {"9.9.9.9", "149.112.112.112"}},
        AcceptedCase{"BlanksAndCommas",
                     "  1.1.1.1 ,\t8.8.8.8   2620:fe::fe ",
                     {"1.1.1.1", "8.8.8.8", "2620:fe::fe"}},
        AcceptedCase{"EmptyItemsBetweenCommas", "1.1.1.1,,8.8.4.4,", {"1.1.1.1", "8.8.4.4"}},
        AcceptedCase{"FourServers",
                     "10.8.0.1 10.8.0.2 fd00::53 2001:4860:4860::8888",
                     {"10.8.0.1", "10.8.0.2", "fd00::53", "2001:4860:4860::8888"}},
        AcceptedCase{"Ipv6UpperCaseAndLeadingZeros",
                     "2620:00FE:0000:0000:0000:0000:0000:00FE",
                     {"2620:fe::fe"}},
        AcceptedCase{"Ipv6LongestZeroRunCompressed", "2001:db8:0:0:1:0:0:0", {"2001:db8:0:0:1::"}},
        AcceptedCase{
            "Ipv6SingleZeroGroupNotCompressed", "2001:db8:0:1:1:1:1:1", {"2001:db8:0:1:1:1:1:1"}},
        AcceptedCase{"Ipv6WithDottedTail", "64:ff9b::9.9.9.9", {"64:ff9b::909:909"}},
        AcceptedCase{"Ipv6GapAtTheEnd", "fd51:1:2:3:4:5:6::", {"fd51:1:2:3:4:5:6:0"}}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* text;
    const char* error;
};

class CustomDnsRefusesTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(CustomDnsRefusesTest, SaysWhyAndGivesNoServer) {
    const CustomDns::Parsed parsed = CustomDns::parse(GetParam().text);
    EXPECT_EQ(parsed.error, std::optional<std::string>(GetParam().error));
    EXPECT_TRUE(parsed.servers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CustomDnsRefusesTest,
    testing::Values(
        RefusedCase{"Empty", "", "Enter at least one DNS server address"},
        RefusedCase{"OnlySeparators", " , ,\t", "Enter at least one DNS server address"},
        RefusedCase{"HostName", "dns.quad9.net",
                    "\u201Cdns.quad9.net\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"Words", "my dns", "\u201Cmy\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"SecondIsBad", "1.1.1.1 1.1.1",
                    "\u201C1.1.1\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"PartAbove255", "1.1.1.256",
                    "\u201C1.1.1.256\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"LeadingZero", "010.1.1.1",
                    "\u201C010.1.1.1\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"WithPort", "9.9.9.9:53",
                    "\u201C9.9.9.9:53\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"Bracketed", "[2620:fe::fe]",
                    "\u201C[2620:fe::fe]\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"TwoGaps", "fd00::1::2",
                    "\u201Cfd00::1::2\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"NineGroups", "1:2:3:4:5:6:7:8:9",
                    "\u201C1:2:3:4:5:6:7:8:9\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"GroupOfFiveDigits", "fd00::12345",
                    "\u201Cfd00::12345\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"ShellText", "1.1.1.1;reboot",
                    "\u201C1.1.1.1;reboot\u201D is not an IPv4 or IPv6 address"},
        RefusedCase{"LongPasteIsCut", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                    "\u201Caaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u2026\u201D is not an IPv4 or "
                    "IPv6 address"},
        RefusedCase{"FiveServers", "1.1.1.1 1.0.0.1 8.8.8.8 8.8.4.4 9.9.9.9",
                    "At most 4 DNS servers; 5 were given"},
        RefusedCase{"Duplicate", "9.9.9.9, 1.1.1.1, 9.9.9.9", "\u201C9.9.9.9\u201D is given twice"},
        RefusedCase{"DuplicateInAnotherSpelling", "2620:fe::fe 2620:00fe:0:0:0:0:0:fe",
                    "\u201C2620:00fe:0:0:0:0:0:fe\u201D is given twice"},
        RefusedCase{"ScopeId", "fe80::1%eth0",
                    "\u201Cfe80::1%eth0\u201D names a network interface (%\u2026); give the "
                    "address alone"},
        RefusedCase{"NumericScopeId", "fd00::53%2",
                    "\u201Cfd00::53%2\u201D names a network interface (%\u2026); give the "
                    "address alone"},
        RefusedCase{"LinkLocalIpv6", "fe80::1",
                    "\u201Cfe80::1\u201D is a link-local address, which the tunnel does "
                    "not carry"},
        RefusedCase{"LinkLocalIpv4", "169.254.1.1",
                    "\u201C169.254.1.1\u201D is a link-local address, which the tunnel does not "
                    "carry"},
        RefusedCase{"LoopbackIpv4", "127.0.0.53",
                    "\u201C127.0.0.53\u201D is this computer: lookups must go through the tunnel"},
        RefusedCase{"LoopbackIpv6", "::1",
                    "\u201C::1\u201D is this computer: lookups must go through the tunnel"},
        RefusedCase{"UnspecifiedIpv4", "0.0.0.0", "\u201C0.0.0.0\u201D cannot be a DNS server"},
        RefusedCase{"UnspecifiedIpv6", "::", "\u201C::\u201D cannot be a DNS server"},
        RefusedCase{"Multicast", "224.0.0.251", "\u201C224.0.0.251\u201D cannot be a DNS server"},
        RefusedCase{"Broadcast", "255.255.255.255",
                    "\u201C255.255.255.255\u201D cannot be a DNS server"},
        RefusedCase{"MulticastIpv6", "ff02::fb", "\u201Cff02::fb\u201D cannot be a DNS server"},
        RefusedCase{"Ipv4Mapped", "::ffff:9.9.9.9",
                    "\u201C::ffff:9.9.9.9\u201D is an IPv4 address in IPv6 form; write it as "
                    "9.9.9.9"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(CustomDnsTest, JoinsTheServersAsTheTunnelTakesThem) {
    EXPECT_EQ(CustomDns::joined({"9.9.9.9", "2620:fe::fe"}), "9.9.9.9, 2620:fe::fe");
    EXPECT_EQ(CustomDns::joined({"9.9.9.9"}), "9.9.9.9");
    EXPECT_EQ(CustomDns::joined({}), "");
}

}  // namespace
