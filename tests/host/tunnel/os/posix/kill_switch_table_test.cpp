/*
 * Checks the nftables text that blocks traffic outside the tunnel, as strings only: no firewall is
 * touched. KillSwitchTableText builds the block for a tunnel from its endpoint, its interface and
 * optional TunnelFacts; BlockedTableText builds the one for having no tunnel;
 * KillSwitchRemovalText takes the table away. Both builders answer nullopt when a value is not a
 * plain literal, because the values become part of rule text. SplitEndpoint, tested last, cuts
 * "host:port" into the two parts that an endpoint consists of. Most comparisons cover tabs, line
 * breaks and rule order, so a change to a rule has to be made here too.
 */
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
    // Mirrors the output rule with source and destination swapped, and admits only packets of a
    // connection that already exists, so the endpoint cannot open one.
    const char* allowIn;
};

class KillSwitchTableTextTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(KillSwitchTableTextTest, ReplacesOurTableAndAllowsOnlyTheEndpoint) {
    const TableCase& c = GetParam();
    // Without facts the endpoint rule carries no mark and the table has no prerouting chain.
    const auto text = KillSwitchTableText(c.endpoint, "Quillmere");
    ASSERT_TRUE(text.has_value());
    // The first line creates the table if it is missing, so the delete after it cannot fail, and
    // the definition then starts from an empty table. Loaded as one file, nftables applies all of
    // it together, so replacing the rules leaves no gap. Ports 68 to 67 are DHCP, 546 to 547
    // DHCPv6. The reject at the end of the output chain makes a local program fail at once instead
    // of waiting for a time-out.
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
    // Comparing the whole text also shows that nothing further is accepted, which a search for
    // single rules could not. Order counts as well: the reject has to come after the accepts,
    // since it ends the chain for the packets that reach it.
    EXPECT_EQ(*text, expected);
}

// Ports 1 and 65535 are the two ends of the valid range; 0 is among the refusals further down. An
// IPv6 address changes the keyword from ip to ip6, while the udp part keeps its form.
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

// A refusal gives no text at all, so a caller cannot load a table with one of its rules missing.
TEST_P(KillSwitchTableRefusalTest, NoTextForValuesThatAreNotPlainLiterals) {
    EXPECT_EQ(KillSwitchTableText(GetParam().endpoint, GetParam().interfaceName), std::nullopt);
}

// An address followed by "accept" or a line break would add words or lines to the rules, and a
// quote would end the interface string early. The long interface name has 18 characters, while
// Linux allows 15. A host name is refused because the rule has to hold an address.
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

struct FactsCase {
    const char* name;
    // The braces in the cases fill the mark first, then the tunnel's own addresses.
    TunnelFacts facts;
    // The endpoint rule of the output chain, and the table's last chain ("" for none).
    const char* allowOut;
    const char* addressChain;
};

class KillSwitchTunnelFactsTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(KillSwitchTunnelFactsTest, UpTunnelAdmitsOnlyItsMarkAndGuardsItsAddresses) {
    const FactsCase& c = GetParam();
    const auto text = KillSwitchTableText({"192.0.2.1", 51820}, "Quillmere", c.facts);
    ASSERT_TRUE(text.has_value());
    // The text searched for runs from the interface rule through the endpoint rule to the DHCP
    // rule, so no other rule may stand between them. This is what shows that an unmarked variant
    // was not added beside the marked one.
    EXPECT_NE(text->find(std::string("\t\toifname \"Quillmere\" accept\n\t\t") + c.allowOut +
                         "\n\t\tudp sport 68"),
              std::string::npos)
        << *text;
    const std::string forward =
        "\tchain forward {\n"
        "\t\ttype filter hook forward priority filter; policy drop;\n"
        "\t\toifname \"Quillmere\" accept\n"
        "\t\tiifname \"Quillmere\" ct state established,related accept\n"
        "\t}\n";
    // Closes the input chain, then puts the address chain, if there is one, ahead of the forward
    // chain. Matching it at the end of the text shows that nothing follows, and that no chain
    // appears when there are no addresses.
    const std::string ending = std::string("\t}\n") + c.addressChain + forward + "}\n";
    EXPECT_TRUE(
        text->ends_with("\t\tudp sport 547 udp dport 546 accept\n"
                        "\t\ticmpv6 type { nd-router-solicit, nd-router-advert, "
                        "nd-neighbor-solicit, nd-neighbor-advert, nd-redirect } accept\n" +
                        ending))
        << *text;
}

// Marks are written in hex: 51821 becomes 0xca6d. Without a mark the "meta mark" part is dropped
// and the rest of the rule stays. Each tunnel address gets one rule that drops packets sent to it
// from a source that is not local when they come in on another interface. That chain's policy is
// accept, so other packets go on to the input chain, and FD00:0:0::2 is shortened to fd00::2.
INSTANTIATE_TEST_SUITE_P(
    Facts, KillSwitchTunnelFactsTest,
    ::testing::Values(
        FactsCase{"MarkOnly",
                  {0xca6c, {}},
                  "meta mark 0xca6c ip daddr 192.0.2.1 udp dport 51820 accept",
                  ""},
        FactsCase{"OtherMark",
                  {51821, {}},
                  "meta mark 0xca6d ip daddr 192.0.2.1 udp dport 51820 accept",
                  ""},
        FactsCase{"AddressesWithoutMark",
                  {std::nullopt, {"10.8.0.2"}},
                  "ip daddr 192.0.2.1 udp dport 51820 accept",
                  "\tchain prerouting {\n"
                  "\t\ttype filter hook prerouting priority raw; policy accept;\n"
                  "\t\tiifname != \"Quillmere\" ip daddr 10.8.0.2 fib saddr type != local drop\n"
                  "\t}\n"},
        FactsCase{"MarkAndBothFamilies",
                  {0xca6c, {"10.8.0.2", "FD00:0:0::2"}},
                  "meta mark 0xca6c ip daddr 192.0.2.1 udp dport 51820 accept",
                  "\tchain prerouting {\n"
                  "\t\ttype filter hook prerouting priority raw; policy accept;\n"
                  "\t\tiifname != \"Quillmere\" ip daddr 10.8.0.2 fib saddr type != local drop\n"
                  "\t\tiifname != \"Quillmere\" ip6 daddr fd00::2 fib saddr type != local drop\n"
                  "\t}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KillSwitchLocalNetworkTest, PrivateRangesAndDiscoveryPassBothWays) {
    TunnelFacts facts;
    // The only fact set here; mark, addresses and backend keep their defaults, so the endpoint
    // rule below has no mark.
    facts.allowLocalNetwork = true;
    const auto text = KillSwitchTableText({"192.0.2.1", 51820}, "Quillmere", facts);
    ASSERT_TRUE(text.has_value());
    const std::string out =
        "\t\tip daddr 192.0.2.1 udp dport 51820 accept\n"
        "\t\tip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 } accept\n"
        "\t\tip6 daddr { fc00::/7, fe80::/10 } accept\n"
        "\t\tip daddr 224.0.0.251 udp dport 5353 accept\n"
        "\t\tip6 daddr ff02::fb udp dport 5353 accept\n"
        "\t\tip daddr 239.255.255.250 udp dport 1900 accept\n"
        "\t\tip6 daddr { ff02::c, ff05::c } udp dport 1900 accept\n"
        "\t\tudp sport 68 udp dport 67 accept\n";
    // The input side has no rule for the multicast groups: it matches on the sender, and a device
    // on the local network sends from one of these ranges. There is no "ct state" condition here,
    // so local devices may also open connections to this machine.
    const std::string in =
        "\t\tip saddr 192.0.2.1 udp sport 51820 ct state established,related accept\n"
        "\t\tip saddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 } accept\n"
        "\t\tip6 saddr { fc00::/7, fe80::/10 } accept\n"
        "\t\tudp sport 67 udp dport 68 accept\n";
    EXPECT_NE(text->find(out), std::string::npos) << *text;
    EXPECT_NE(text->find(in), std::string::npos) << *text;
    // Everything else is still refused.
    EXPECT_NE(text->find("\t\treject with icmpx type admin-prohibited\n\t}\n\tchain input {\n"),
              std::string::npos);
}

// The first address is a proper literal; one bad entry is enough to refuse the whole table,
// instead of leaving that address unguarded.
TEST(KillSwitchTunnelFactsRefusalTest, NoTextWhenATunnelAddressIsNotALiteral) {
    EXPECT_EQ(KillSwitchTableText({"192.0.2.1", 51820}, "Quillmere",
                                  {0xca6c, {"10.8.0.2", "10.8.0.3 accept"}}),
              std::nullopt);
}

struct BlockedCase {
    const char* name;
    // With nullopt the table has no backend rules, so both texts below are empty.
    std::optional<BackendAccess> backend;
    // The backend's rules, output then input.
    const char* out;
    const char* in;
};

class BlockedTableTextTest : public ::testing::TestWithParam<BlockedCase> {};

// No tunnel: outside loopback only the user's round trips to the backend, DHCP and neighbour
// discovery; nothing is forwarded.
TEST_P(BlockedTableTextTest, LetsOutOnlyTheUsersBackendTraffic) {
    const BlockedCase& c = GetParam();
    TunnelFacts facts;
    facts.backend = c.backend;
    // Takes neither endpoint nor interface, so the expected text has no rule for the tunnel in its
    // chains.
    const auto text = BlockedTableText(facts);
    ASSERT_TRUE(text.has_value());
    // Shared by the output and input chains, which need the same rule: neighbour discovery sends
    // these messages in both directions.
    const std::string nd =
        "\t\ticmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
        "nd-neighbor-advert, nd-redirect } accept\n";
    const std::string expected = std::string("table inet quillmere\n") +
                                 "delete table inet quillmere\n"
                                 "table inet quillmere {\n"
                                 "\tchain output {\n"
                                 "\t\ttype filter hook output priority filter; policy drop;\n"
                                 "\t\toifname \"lo\" accept\n" +
                                 c.out +
                                 "\t\tudp sport 68 udp dport 67 accept\n"
                                 "\t\tudp sport 546 udp dport 547 accept\n" +
                                 nd +
                                 "\t\treject with icmpx type admin-prohibited\n"
                                 "\t}\n"
                                 "\tchain input {\n"
                                 "\t\ttype filter hook input priority filter; policy drop;\n"
                                 "\t\tiifname \"lo\" accept\n" +
                                 c.in +
                                 "\t\tudp sport 67 udp dport 68 accept\n"
                                 "\t\tudp sport 547 udp dport 546 accept\n" +
                                 nd +
                                 "\t}\n"
                                 "\tchain forward {\n"
                                 "\t\ttype filter hook forward priority filter; policy drop;\n"
                                 "\t}\n"
                                 "}\n";
    // Equality with the whole text shows that the backend rules are the only difference between
    // the cases.
    EXPECT_EQ(*text, expected);
}

// A backend is given as user id, addresses, port and resolvers. Addresses are grouped by family,
// so a list of IPv4, IPv6, IPv4 gives one "ip" set of two and one "ip6" set of one. User id 0 is
// written out like the others and does not mean "not set". "th dport 53" matches the port for TCP
// and UDP alike. The input rules name no user; they admit only replies to connections that already
// exist.
INSTANTIATE_TEST_SUITE_P(
    Backends, BlockedTableTextTest,
    ::testing::Values(
        BlockedCase{"NothingKnown", std::nullopt, "", ""},
        BlockedCase{"OneAddress", BackendAccess{1000, {"198.51.100.7"}, 443, {}},
                    "\t\tmeta skuid 1000 ip daddr { 198.51.100.7 } tcp dport 443 accept\n",
                    "\t\tip saddr { 198.51.100.7 } tcp sport 443 ct state established,related "
                    "accept\n"},
        BlockedCase{
            "BothFamiliesCanonical",
            BackendAccess{1001, {"198.51.100.7", "2001:DB8:0::7", "198.51.100.8"}, 8443, {}},
            "\t\tmeta skuid 1001 ip daddr { 198.51.100.7, 198.51.100.8 } tcp dport 8443 "
            "accept\n"
            "\t\tmeta skuid 1001 ip6 daddr { 2001:db8::7 } tcp dport 8443 accept\n",
            "\t\tip saddr { 198.51.100.7, 198.51.100.8 } tcp sport 8443 ct state "
            "established,related accept\n"
            "\t\tip6 saddr { 2001:db8::7 } tcp sport 8443 ct state established,related "
            "accept\n"},
        BlockedCase{"NamedBackendLooksUpAtTheResolver",
                    BackendAccess{0, {"198.51.100.7"}, 443, {"192.0.2.53"}},
                    "\t\tmeta skuid 0 ip daddr { 198.51.100.7 } tcp dport 443 accept\n"
                    "\t\tmeta skuid 0 ip daddr { 192.0.2.53 } meta l4proto { tcp, udp } th dport "
                    "53 accept\n",
                    "\t\tip saddr { 198.51.100.7 } tcp sport 443 ct state established,related "
                    "accept\n"
                    "\t\tip saddr { 192.0.2.53 } meta l4proto { tcp, udp } th sport 53 ct state "
                    "established,related accept\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockedTableRefusalTest, NoTextForABackendThatIsNotPlainLiterals) {
    // Each backend has one bad value: extra rule words after an address, a host name, port 0, and
    // a resolver with a semicolon. The semicolon separates nftables statements, so that last text
    // would otherwise add a command that clears all tables.
    for (const BackendAccess& backend :
         {BackendAccess{1000, {"198.51.100.7 accept"}, 443, {}},
          BackendAccess{1000, {"api.example.net"}, 443, {}},
          BackendAccess{1000, {"198.51.100.7"}, 0, {}},
          BackendAccess{1000, {"198.51.100.7"}, 443, {"192.0.2.53; flush ruleset"}}}) {
        TunnelFacts facts;
        facts.backend = backend;
        EXPECT_EQ(BlockedTableText(facts), std::nullopt) << backend.addresses.front();
        // The endpoint and interface are valid here, so only the backend can be the reason for the
        // refusal.
        EXPECT_EQ(KillSwitchTableText({"192.0.2.1", 51820}, "Quillmere", facts), std::nullopt);
    }
}

// The tunnel's block keeps the backend's exception, so a tunnel that vanishes under it still
// lets the reconnect's round trips out, and nothing else.
TEST(KillSwitchBackendTest, TunnelBlockLetsTheBackendOutBesideTheEndpoint) {
    TunnelFacts facts;
    // With a mark set, the endpoint rule asks for the mark, while the backend rule asks for the
    // user id instead.
    facts.mark = 0x514d;
    facts.backend = BackendAccess{1000, {"198.51.100.7"}, 443, {}};
    const auto text = KillSwitchTableText({"192.0.2.1", 51820}, "Quillmere", facts);
    ASSERT_TRUE(text.has_value());
    // The backend rule belongs between the endpoint rule and the DHCP rule, ahead of the closing
    // reject.
    EXPECT_NE(text->find("\t\tmeta mark 0x514d ip daddr 192.0.2.1 udp dport 51820 accept\n"
                         "\t\tmeta skuid 1000 ip daddr { 198.51.100.7 } tcp dport 443 accept\n"
                         "\t\tudp sport 68"),
              std::string::npos)
        << *text;
    // Begins with the end of the endpoint's reply rule, so the backend's reply rule has to follow
    // it directly.
    EXPECT_NE(text->find("ct state established,related accept\n"
                         "\t\tip saddr { 198.51.100.7 } tcp sport 443 ct state "
                         "established,related accept\n\t\tudp sport 67"),
              std::string::npos)
        << *text;
}

TEST(KillSwitchRemovalTextTest, DeletesOnlyOurTableAndNeedsNoneToExist) {
    // The same two lines open each full table: the first makes sure that the table exists, so the
    // delete succeeds even when no block was loaded. Tables of other programs are not named and
    // stay.
    EXPECT_EQ(KillSwitchRemovalText(), "table inet quillmere\ndelete table inet quillmere\n");
}

struct SplitCase {
    const char* name;
    const char* endpoint;
    // nullopt marks an endpoint that must be refused; the port of such a case is not looked at.
    std::optional<std::string> host;
    std::uint16_t port;
};

class SplitEndpointTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitEndpointTest, HostAndPortAsWireGuardReadsThem) {
    const auto parts = SplitEndpoint(GetParam().endpoint);
    // Stops the test when only one side has a value, so the host is not read from an empty
    // optional below.
    ASSERT_EQ(parts.has_value(), GetParam().host.has_value());
    if (parts) {
        EXPECT_EQ(parts->host, *GetParam().host);
        EXPECT_EQ(parts->port, GetParam().port);
    }
}

// The brackets around an IPv6 address are removed: "[2001:db8::1]:51820" gives "2001:db8::1" and
// 51820. The ports 0 and 65536 lie just outside the valid range, and "51x" shows that the whole
// port has to be a number. A host name passes here although KillSwitchTableText refuses one, so it
// has to be turned into an address in between.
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
