/*
 * Pins the small text rules applied to tunnel settings: trimming with two sets of blanks, adding a
 * prefix length to an address, and filling in an address, DNS servers or a server key that is
 * empty. Trimming and prefixes use tables of cases, the fallbacks plain tests. The fallbacks apply
 * to an empty string only and do no trimming themselves, so a single space counts as a value.
 */
#include "quillmere/contract/tunnel_rules.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmere::contract {
namespace {

// One input with the result expected from each set of blanks, so that a row shows where the two
// differ.
struct TrimCase {
    const char* name;
    std::string input;
    std::string lineBlanks;
    std::string unicode;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesTheSetsBlanksAtBothEndsOnly) {
    EXPECT_EQ(Trim(GetParam().input, Blanks::lineBlanks), GetParam().lineBlanks);
    EXPECT_EQ(Trim(GetParam().input, Blanks::unicode), GetParam().unicode);
}

// Vertical tab, form feed and the multi-byte blanks belong to the unicode set alone. Those blanks
// must be matched as whole characters: the dash E2 80 94 starts with the same two bytes as several
// Unicode spaces, yet has to stay.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimTest,
    ::testing::Values(TrimCase{"Empty", "", "", ""}, TrimCase{"LineBlanksOnly", " \t\r\n", "", ""},
                      TrimCase{"InnerKept", "  a b  ", "a b", "a b"},
                      TrimCase{"InnerLineBreakKept", "\r\nk\ney=\t", "k\ney=", "k\ney="},
                      TrimCase{"VerticalTabAndFormFeed", "\v x \f", "\v x \f", "x"},
                      TrimCase{"NoBreakSpaceAndByteOrderMark", "\xC2\xA0x\xEF\xBB\xBF",
                               "\xC2\xA0x\xEF\xBB\xBF", "x"},
                      TrimCase{"IdeographicSpaceAroundBlanks", "\xE3\x80\x80 x \xE3\x80\x80",
                               "\xE3\x80\x80 x \xE3\x80\x80", "x"},
                      TrimCase{"OtherMultiByteKept", "\xE2\x80\x94", "\xE2\x80\x94",
                               "\xE2\x80\x94"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RuleCase {
    const char* name;
    std::string given;
    std::string expected;
};

class PrefixLengthTest : public ::testing::TestWithParam<RuleCase> {};

// Any slash counts as a prefix, so "/" stays as it is, while an empty string becomes "/24". An
// IPv6 address gets /24 as well.
TEST_P(PrefixLengthTest, AddsSlash24OnlyWithoutAPrefix) {
    EXPECT_EQ(WithPrefixLength(GetParam().given), GetParam().expected);
    EXPECT_EQ(LacksPrefixLength(GetParam().given), GetParam().given != GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, PrefixLengthTest,
                         ::testing::Values(RuleCase{"Bare", "10.8.0.7", "10.8.0.7/24"},
                                           RuleCase{"WithPrefix", "10.8.0.7/32", "10.8.0.7/32"},
                                           RuleCase{"SlashOnly", "/", "/"},
                                           RuleCase{"Ipv6Bare", "fd00::2", "fd00::2/24"},
                                           RuleCase{"Empty", "", "/24"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fallback brings its own /24, but a given address without a prefix is returned bare, as
// adding one is a separate step.
TEST(TunnelRulesTest, FallbackAddressOnlyForAnEmptyAddress) {
    EXPECT_EQ(AddressOrFallback(""), "10.8.0.2/24");
    EXPECT_EQ(AddressOrFallback("10.8.0.7"), "10.8.0.7");
    EXPECT_EQ(AddressOrFallback(" "), " ");
}

TEST(TunnelRulesTest, DefaultDnsOnlyForEmptyDns) {
    EXPECT_EQ(DnsOrDefault(""), "1.1.1.1, 1.0.0.1");
    EXPECT_EQ(DnsOrDefault("9.9.9.9"), "9.9.9.9");
    EXPECT_EQ(DnsOrDefault(" "), " ");
}

// With both keys empty the result is empty too, so a caller can't count on getting a key.
TEST(TunnelRulesTest, ServerKeyFallsBackToTheClientKeyOnlyWhenEmpty) {
    EXPECT_EQ(ServerKeyOrClientKey("server=", "client="), "server=");
    EXPECT_EQ(ServerKeyOrClientKey("", "client="), "client=");
    EXPECT_EQ(ServerKeyOrClientKey("", ""), "");
    EXPECT_EQ(ServerKeyOrClientKey(" ", "client="), " ");
}

}  // namespace
}  // namespace quillmere::contract
