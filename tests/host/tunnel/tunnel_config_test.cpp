/*
 * Checks how a set of tunnel parameters becomes the WireGuard configuration file, how that file is
 * deleted again, and what both steps write to the log. The value tests are tables: a case changes
 * one or more fields of a valid sample, the writer runs while the log is captured, and the
 * returned path, the file on disk and the captured lines are compared with the case. Tests that
 * write share one configuration path, so their fixtures clear it before and after each run. A log
 * capture has to start before the call under test, and reading its text ends it. Expected text
 * differs by platform in the firewall mark line and in how default routes are written.
 */
#include "quillmere/tunnel/tunnel_config.h"

#include <gtest/gtest.h>

#include <ostream>

#include "quillmere/tunnel/native_log.h"
#include "support/config_file_helpers.h"
#include "support/log_capture.h"
#include "support/platform_expectations.h"

namespace quillmere::tunnel {
namespace {

using test_support::HasLogLine;
using test_support::HasLogLinesInOrder;
using test_support::LogCapture;

// Has the shape that the writer's key check accepts, 44 characters ending in "=", so the sample
// passes until a case breaks it. The tests also search the log for this exact text, so it must not
// turn up there for another reason.
constexpr const char* kPrivateKey = "cPoNeQcNwUqKcGmnXwiyywWtlChsee1042147328198=";

struct TrimCase {
    std::string input;
    std::string expected;
};

class TrimWhitespaceTest : public ::testing::TestWithParam<TrimCase> {};

// Blanks here are space, tab, carriage return and line feed. The last case shows the limit: in "\v
// x \f" the outer characters are a vertical tab and a form feed, so trimming stops at once and the
// spaces inside them stay.
TEST_P(TrimWhitespaceTest, RemovesBlanksAtBothEndsOnly) {
    EXPECT_EQ(TrimWhitespace(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, TrimWhitespaceTest,
                         ::testing::Values(TrimCase{"", ""}, TrimCase{" \t\r\n", ""},
                                           TrimCase{"  a b  ", "a b"},
                                           TrimCase{"\r\nkey=\t", "key="}, TrimCase{"a\nb", "a\nb"},
                                           TrimCase{"x", "x"}, TrimCase{"\v x \f", "\v x \f"}));

// The sample parameters, which each case changes.
struct Params : contract::TunnelParameters {
    // The base is filled by position, so the order must follow its fields: private key, client
    // public key, server public key, endpoint, allowed IPs, DNS, address. The client public key is
    // not key-shaped, which does no harm because it is logged and not written.
    Params()
        : TunnelParameters{kPrivateKey,
                           "clientPublicKey=",
                           "serverPublicKey0000000000000000000000000000=",
                           "vpn.example.net:51820",
                           "0.0.0.0/0",
                           "9.9.9.9",
                           "10.7.0.5/32"} {}
};

NativeString Write(const Params& p) {
    return WriteTunnelConfig(p);
}

// Builds the file byte for byte: CRLF line ends, one empty line between the sections and a fixed
// keepalive of 25. Counting the empty line this makes ten lines on Windows; on Linux the firewall
// mark after DNS adds one more. Values go in as given, so callers pass them already normalised.
std::string ExpectedText(const std::string& privateKey, const std::string& address,
                         const std::string& dns, const std::string& serverKey,
                         const std::string& endpoint, const std::string& allowed) {
    return "[Interface]\r\nPrivateKey = " + privateKey + "\r\nAddress = " + address +
           "\r\nDNS = " + dns + "\r\n" + test_support::InterfaceLinesOfOurOwn() +
           "\r\n[Peer]\r\nPublicKey = " + serverKey + "\r\nEndpoint = " + endpoint +
           "\r\nAllowedIPs = " + allowed + "\r\nPersistentKeepalive = 25\r\n";
}

class WriteTunnelConfigTest : public ::testing::Test {
protected:
    // A file left by an earlier run would make the refusal tests fail, since they take the absence
    // of the file as proof that nothing was written.
    void SetUp() override { test_support::RemoveConfig(); }
    // Runs after a failed ASSERT as well, so a test that stops halfway still leaves no file for
    // the next one.
    void TearDown() override { test_support::RemoveConfig(); }
};

// Address, DNS and allowed IPs have their own expected values because defaults, prefixes and an
// added range can change them. The keys and the endpoint are only trimmed, so the test works those
// out from the parameters.
struct NormaliseCase {
    const char* name;
    Params params;
    std::string address;  // as written
    std::string dns;
    std::string allowed;
    std::string expectedWarning;  // empty: no warning line
};

class NormaliseTest : public WriteTunnelConfigTest,
                      public ::testing::WithParamInterface<NormaliseCase> {};

// Starts from a fresh sample for each case, so changes don't carry over. The plain function
// pointer accepts only lambdas that capture nothing.
Params With(void (*change)(Params&)) {
    Params p;
    change(p);
    return p;
}

// One write is checked from three sides: the returned path, the exact file content and the ordered
// log lines. The file size is expected twice in the log and is taken from the expected text, so it
// counts both bytes of each CRLF.
TEST_P(NormaliseTest, WritesTheTenLinesWithNormalisedValues) {
    const NormaliseCase& c = GetParam();
    LogCapture capture;
    const NativeString path = Write(c.params);
    // Ends the capture, so anything logged after this point is not part of the checks below.
    const std::string& log = capture.text();
    // Stops here on failure, because the path and file comparisons that follow mean nothing
    // without a written file.
    ASSERT_FALSE(path.empty()) << log;
    EXPECT_EQ(std::filesystem::path(path), test_support::ConfigPath());
    const std::string expected = ExpectedText(TrimWhitespace(c.params.privateKey), c.address, c.dns,
                                              TrimWhitespace(c.params.serverPublicKey),
                                              TrimWhitespace(c.params.endpoint), c.allowed);
    EXPECT_EQ(test_support::ReadConfig(), expected);
    EXPECT_TRUE(HasLogLinesInOrder(
        log,
        {"======== WireGuard Config ========", "  Address         = " + c.address,
         "  DNS             = " + c.dns,
         "  [Peer] PublicKey (server) = " + TrimWhitespace(c.params.serverPublicKey),
         "  Client PublicKey (info)   = " + TrimWhitespace(c.params.publicKey),
         "  Endpoint        = " + TrimWhitespace(c.params.endpoint),
         "  AllowedIPs      = " + c.allowed,
         "  Config size: " + std::to_string(expected.size()) + " bytes",
         "==================================",
         "Config written: " + Utf8ForLog(path) + " (" + std::to_string(expected.size()) + " bytes)",
         "Config verify: [Peer]=YES PublicKey=YES Endpoint=YES"}))
        << log;
    EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
    // Searches for the bare key, so the case that wraps it in blanks and line breaks is covered
    // too.
    EXPECT_EQ(log.find(kPrivateKey), std::string::npos) << "private key logged";
    if (c.expectedWarning.empty()) {
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    } else {
        EXPECT_TRUE(HasLogLine(log, c.expectedWarning)) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, NormaliseTest,
    ::testing::Values(
        NormaliseCase{"AsGiven", Params{}, "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0, ::/0", ""},
        NormaliseCase{"AddressWithoutPrefixGets24", With([](Params& p) { p.address = "10.7.0.5"; }),
                      "10.7.0.5/24", "9.9.9.9", "0.0.0.0/0, ::/0", ""},
        NormaliseCase{"Ipv6AddressWithoutPrefixGets24",
                      With([](Params& p) { p.address = "fd00::5"; }), "fd00::5/24", "9.9.9.9",
                      "0.0.0.0/0, ::/0", ""},
        NormaliseCase{"EmptyAddressFallsBack", With([](Params& p) { p.address = ""; }),
                      "10.8.0.2/24", "9.9.9.9", "0.0.0.0/0, ::/0",
                      "WARNING: No tunnel address \xE2\x80\x94 using fallback: 10.8.0.2/24"},
        NormaliseCase{"BlankDnsGetsDefaults", With([](Params& p) { p.dns = " \t "; }),
                      "10.7.0.5/32", "1.1.1.1, 1.0.0.1", "0.0.0.0/0, ::/0",
                      "WARNING: No DNS, using Cloudflare defaults"},
        NormaliseCase{"EmptyAllowedIpsSilentlyDefault", With([](Params& p) { p.allowedIps = ""; }),
                      "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0, ::/0", ""},
        NormaliseCase{"BlanksAndLineBreaksAtEndsTrimmed", With([](Params& p) {
                          // Line breaks are harmless at the ends because they are trimmed before
                          // the value is judged; RefusedValueTest covers the same characters in
                          // the middle of a value.
                          p.privateKey = std::string("\r\n ") + kPrivateKey + " \n";
                          p.serverPublicKey = "\tserverPublicKey0000000000000000000000000000=\r\n";
                          p.endpoint = " vpn.example.net:51820 ";
                          p.address = " 10.7.0.5/32\n";
                      }),
                      "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0, ::/0", ""},
        NormaliseCase{"BlankKeysAreWrittenEmpty", With([](Params& p) {
                          // Blank is treated differently from malformed: a server key or endpoint
                          // that trims to nothing is written as an empty value, while a non-blank
                          // one of the wrong shape is refused.
                          p.serverPublicKey = "   ";
                          p.endpoint = "\t";
                      }),
                      "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0, ::/0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct KillSwitchCase {
    const char* name;
    bool killSwitch;
    const char* allowedIps;
    const char* writtenOnWindows;
    const char* writtenElsewhere;  // the block is the host's firewall, not the routes
};

class KillSwitchAllowedIpsTest : public WriteTunnelConfigTest,
                                 public ::testing::WithParamInterface<KillSwitchCase> {};

// Calls the writer directly because Write() cannot pass the switch. The rest of the file is
// compared as well, so the switch may change nothing but the allowed IPs.
TEST_P(KillSwitchAllowedIpsTest, WrittenFileFollowsTheSwitch) {
    const KillSwitchCase& c = GetParam();
    Params params;
    params.allowedIps = c.allowedIps;
    ASSERT_FALSE(WriteTunnelConfig(params, c.killSwitch).empty());
#ifdef _WIN32
    const std::string written = c.writtenOnWindows;
#else
    const std::string written = c.writtenElsewhere;
#endif
    EXPECT_EQ(test_support::ReadConfig(),
              ExpectedText(kPrivateKey, "10.7.0.5/32", "9.9.9.9",
                           "serverPublicKey0000000000000000000000000000=", "vpn.example.net:51820",
                           written));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, KillSwitchAllowedIpsTest,
    ::testing::Values(
        // No IPv6 range named: the tunnel takes IPv6 all the same.
        KillSwitchCase{"OnIpv4", true, "0.0.0.0/0", "0.0.0.0/0, ::/0", "0.0.0.0/0, ::/0"},
        KillSwitchCase{"OnBoth", true, "0.0.0.0/0, ::/0", "0.0.0.0/0, ::/0", "0.0.0.0/0, ::/0"},
        KillSwitchCase{"OffIpv4", false, "0.0.0.0/0", "0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1",
                       "0.0.0.0/0, ::/0"},
        KillSwitchCase{"OffBoth", false, "0.0.0.0/0, ::/0",
                       "0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1", "0.0.0.0/0, ::/0"},
        KillSwitchCase{"OffDefaultWhenEmpty", false, "", "0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1",
                       "0.0.0.0/0, ::/0"},
        KillSwitchCase{"OffNoDefaultRoute", false, "10.8.0.0/24", "10.8.0.0/24, ::/1, 8000::/1",
                       "10.8.0.0/24, ::/0"},
        KillSwitchCase{"OffOwnIpv6Range", false, "10.8.0.0/24, fd00::/8", "10.8.0.0/24, fd00::/8",
                       "10.8.0.0/24, fd00::/8"}),
    [](const auto& info) { return std::string(info.param.name); });

// Says whether the list lacks an IPv6 range, in which case the writer must add one and say so in
// the log.
struct Ipv6LogCase {
    const char* name;
    const char* allowedIps;
    bool added;
};

class Ipv6AddedLogTest : public WriteTunnelConfigTest,
                         public ::testing::WithParamInterface<Ipv6LogCase> {};

// The session's own value is what the channel carried; what the controller adds is logged.
TEST_P(Ipv6AddedLogTest, TheAddedRangeIsLoggedOnlyWhenAdded) {
    Params params;
    params.allowedIps = GetParam().allowedIps;
    LogCapture capture;
    ASSERT_FALSE(Write(params).empty());
    const bool logged =
        HasLogLine(capture.text(), std::string("AllowedIPs: no IPv6 range given, adding ::/0 so "
                                               "IPv6 stays inside the tunnel: ") +
                                       GetParam().allowedIps + ", ::/0");
    EXPECT_EQ(logged, GetParam().added) << capture.text();
    // The whole-line check alone would also pass for a case without an addition if the message
    // appeared with a different list. Looking for the fragment rules that out.
    EXPECT_EQ(capture.text().find("adding ::/0") != std::string::npos, GetParam().added);
}

// A list with only "fd00::/8" counts as naming IPv6, although it covers just part of that address
// space, so the default IPv6 route is not added to it.
INSTANTIATE_TEST_SUITE_P(Lists, Ipv6AddedLogTest,
                         ::testing::Values(Ipv6LogCase{"Ipv4Only", "0.0.0.0/0", true},
                                           Ipv6LogCase{"Both", "0.0.0.0/0, ::/0", false},
                                           Ipv6LogCase{"OwnIpv6Range", "fd00::/8", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reason is a fragment looked up anywhere in the log, so it need not be the complete line.
struct RefusedCase {
    const char* name;
    void (*change)(Params&);
    const char* reason;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// type. Without it, failure messages would show the raw bytes of the struct instead of the case
// name.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

// These five texts must match the writer's log wording. Some values break several rules, and the
// cases fix which reason has to appear: a key with an inner line break is also too short but must
// report the line break, and a tab inside the DNS list must be reported as a control character.
constexpr const char* kLineBreak = "contains a line break";
constexpr const char* kNotAnAddress = "contains a character an address list does not use";
constexpr const char* kControl = "contains a control character";
constexpr const char* kNotHostAndPort = "endpoint is not host:port";
constexpr const char* kNotAKey = "is not a WireGuard key (44 base64 characters)";

// Relies on the inherited clean-up: with no file there at the start, one found after the write can
// only come from the refused value.
class RefusedValueTest : public WriteTunnelConfigTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

// wg-quick expands Address, DNS and AllowedIPs unquoted, with extended patterns on: anything
// beyond addresses, host names and separators there could match files or run commands.
TEST_P(RefusedValueTest, ValueIsRefusedAndNothingWritten) {
    Params p;
    GetParam().change(p);
    LogCapture capture;
    const NativeString path = Write(p);
    const std::string& log = capture.text();
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_EQ(log.find("Config written"), std::string::npos) << log;
    // Checks the reason as well, so a case cannot pass because its value was turned down for
    // something else alone.
    EXPECT_NE(log.find(GetParam().reason), std::string::npos) << log;
    // When the changed field is another one, the sample private key is still among the parameters,
    // and the refusal must not print it.
    EXPECT_EQ(log.find(kPrivateKey), std::string::npos);
}

// Most values are built to break a single rule. Of the private keys, 44 times "A" has the right
// length but no padding, and adding "=" makes 45 characters. Port 65536 is one above the highest
// 16-bit value, and port 0 is refused too. The key with a NUL passes its length of 8, since the
// string would otherwise end after "abc". An IPv6 endpoint without brackets is refused because its
// last group cannot be told from a port.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValueTest,
    ::testing::Values(
        RefusedCase{"PrivateKeyLineBreak", [](Params& p) { p.privateKey = "abc\ndef"; },
                    kLineBreak},
        RefusedCase{"EndpointLineBreak",
                    [](Params& p) { p.endpoint = "host:1\r\nPostUp = touch /tmp/x"; }, kLineBreak},
        RefusedCase{"AllowedIpsLineBreak", [](Params& p) { p.allowedIps = "0.0.0.0/0\r::/0"; },
                    kLineBreak},
        RefusedCase{"DnsLineBreak", [](Params& p) { p.dns = "1.1.1.1\n[Peer]"; }, kLineBreak},
        RefusedCase{"AddressLineBreak", [](Params& p) { p.address = "10.0.0.2\n/24"; }, kLineBreak},
        RefusedCase{"ServerKeyLineBreak", [](Params& p) { p.serverPublicKey = "a\nb"; },
                    kLineBreak},
        RefusedCase{"AddressStar", [](Params& p) { p.address = "/*/*/24"; }, kNotAnAddress},
        RefusedCase{"DnsQuestionMark", [](Params& p) { p.dns = "1.1.1.?"; }, kNotAnAddress},
        RefusedCase{"AllowedIpsBracketAndStar", [](Params& p) { p.allowedIps = "[a-z]*/0"; },
                    kNotAnAddress},
        RefusedCase{"AllowedIpsBracketAlone", [](Params& p) { p.allowedIps = "10.0.0.[12]/32"; },
                    kNotAnAddress},
        RefusedCase{"AddressAtPattern", [](Params& p) { p.address = "a@(bc|bd)"; }, kNotAnAddress},
        RefusedCase{"DnsNotPattern", [](Params& p) { p.dns = "!(x)"; }, kNotAnAddress},
        RefusedCase{"AllowedIpsPlusPattern", [](Params& p) { p.allowedIps = "+(0)/0"; },
                    kNotAnAddress},
        RefusedCase{"AddressCommandSubstitution",
                    [](Params& p) { p.address = "10.0.0.2/24$(touch /tmp/x)"; }, kNotAnAddress},
        RefusedCase{"DnsBraces", [](Params& p) { p.dns = "{1.1.1.1,8.8.8.8}"; }, kNotAnAddress},
        RefusedCase{"DnsTilde", [](Params& p) { p.dns = "~root"; }, kNotAnAddress},
        RefusedCase{"DnsScopeId", [](Params& p) { p.dns = "fe80::1%eth0"; }, kNotAnAddress},
        RefusedCase{"AllowedIpsSemicolon", [](Params& p) { p.allowedIps = "0.0.0.0/0;id"; },
                    kNotAnAddress},
        RefusedCase{"DnsInnerTab", [](Params& p) { p.dns = "1.1.1.1\t8.8.8.8"; }, kControl},
        RefusedCase{"PrivateKeyNul", [](Params& p) { p.privateKey = std::string("abc\0def=", 8); },
                    kControl},
        RefusedCase{"ServerKeyVerticalTab", [](Params& p) { p.serverPublicKey = "a\vb="; },
                    kControl},
        RefusedCase{"EndpointFormFeed", [](Params& p) { p.endpoint = "host\f:51820"; }, kControl},
        RefusedCase{"PrivateKeyTooShort", [](Params& p) { p.privateKey = "c2hvcnQ="; }, kNotAKey},
        RefusedCase{"PrivateKeyWithoutPadding",
                    [](Params& p) { p.privateKey = std::string(44, 'A'); }, kNotAKey},
        RefusedCase{"PrivateKeyTooLong",
                    [](Params& p) { p.privateKey = std::string(44, 'A') + "="; }, kNotAKey},
        RefusedCase{"ServerKeyNotBase64",
                    [](Params& p) { p.serverPublicKey = std::string(42, 'A') + "$="; }, kNotAKey},
        RefusedCase{"ServerKeyInnerSpace",
                    [](Params& p) {
                        // 21 + 1 + 21 + 1 gives 44 characters, so the length and the padding are
                        // right and the space in the middle is the only thing wrong.
                        p.serverPublicKey = std::string(21, 'A') + " " + std::string(21, 'A') + "=";
                    },
                    kNotAKey},
        RefusedCase{"EndpointNoPort", [](Params& p) { p.endpoint = "vpn.example.net"; },
                    kNotHostAndPort},
        RefusedCase{"EndpointPortZero", [](Params& p) { p.endpoint = "192.0.2.1:0"; },
                    kNotHostAndPort},
        RefusedCase{"EndpointPortTooHigh", [](Params& p) { p.endpoint = "192.0.2.1:65536"; },
                    kNotHostAndPort},
        RefusedCase{"EndpointExpansion", [](Params& p) { p.endpoint = "$(id):51820"; },
                    kNotHostAndPort},
        RefusedCase{"EndpointInnerSpace", [](Params& p) { p.endpoint = "a b:51820"; },
                    kNotHostAndPort},
        RefusedCase{"EndpointBareIpv6", [](Params& p) { p.endpoint = "2001:db8::1"; },
                    kNotHostAndPort},
        RefusedCase{"EndpointOptionLike", [](Params& p) { p.endpoint = "-x:51820"; },
                    kNotHostAndPort}),
    [](const auto& info) { return std::string(info.param.name); });

// The line is the complete "Name = value" text without its line end, which the test adds.
struct AcceptedCase {
    const char* name;
    void (*change)(Params&);
    const char* line;  // as written in the file
};

void PrintTo(const AcceptedCase& c, std::ostream* out) {
    *out << c.name;
}

class AcceptedValueTest : public WriteTunnelConfigTest,
                          public ::testing::WithParamInterface<AcceptedCase> {};

// The counterpart of RefusedValueTest: it keeps the character checks from growing so strict that
// ordinary IPv4, IPv6 and host name values are turned away.
TEST_P(AcceptedValueTest, RealAddressListsAreWritten) {
    Params p;
    GetParam().change(p);
    LogCapture capture;
    ASSERT_FALSE(Write(p).empty()) << capture.text();
    // Including the CRLF in the search makes the value end where expected, so extra entries after
    // it would fail the test.
    EXPECT_NE(test_support::ReadConfig().find(std::string(GetParam().line) + "\r\n"),
              std::string::npos)
        << test_support::ReadConfig();
}

INSTANTIATE_TEST_SUITE_P(
    Values, AcceptedValueTest,
    ::testing::Values(
        AcceptedCase{"Ipv4WithPrefix", [](Params& p) { p.address = "10.7.0.5/32"; },
                     "Address = 10.7.0.5/32"},
        AcceptedCase{"Ipv6WithPrefix", [](Params& p) { p.address = "fd00:ABCD::5/128"; },
                     "Address = fd00:ABCD::5/128"},
        AcceptedCase{"BothAddresses", [](Params& p) { p.address = "10.7.0.5/32, fd00::5/128"; },
                     "Address = 10.7.0.5/32, fd00::5/128"},
        AcceptedCase{"DnsList", [](Params& p) { p.dns = "1.1.1.1, 2606:4700:4700::1111"; },
                     "DNS = 1.1.1.1, 2606:4700:4700::1111"},
        AcceptedCase{"DnsIpv6Only", [](Params& p) { p.dns = "fd64::53, 2620:fe::fe"; },
                     "DNS = fd64::53, 2620:fe::fe"},
        AcceptedCase{"DnsHostNames",
                     [](Params& p) { p.dns = "10.8.0.1, corp.example-vpn.net, lan"; },
                     "DNS = 10.8.0.1, corp.example-vpn.net, lan"},
        AcceptedCase{"AllowedIpsBoth", [](Params& p) { p.allowedIps = "0.0.0.0/0, ::/0"; },
                     "AllowedIPs = 0.0.0.0/0, ::/0"},
        AcceptedCase{"EndpointIpv6", [](Params& p) { p.endpoint = "[2001:db8::1]:51820"; },
                     "Endpoint = [2001:db8::1]:51820"},
        AcceptedCase{"EndpointHostName", [](Params& p) { p.endpoint = "de-1.vpn.example:443"; },
                     "Endpoint = de-1.vpn.example:443"},
        AcceptedCase{"AllowedIpsWithoutSpaces",
                     [](Params& p) { p.allowedIps = "10.0.0.0/8,192.168.0.0/16"; },
                     "AllowedIPs = 10.0.0.0/8, 192.168.0.0/16, ::/0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTunnelConfigTest, SecondWriteReplacesTheWholeFile) {
    Params first;
    // The first endpoint and list are longer than the second ones on purpose. If the second write
    // did not shorten the file, the tail of the first would remain and the exact comparison would
    // fail.
    first.endpoint = "first.example.net:51820";
    first.allowedIps = "10.0.0.0/8, 192.168.0.0/16, 172.16.0.0/12";
    Params second;
    second.endpoint = "b:1";
    LogCapture capture;
    ASSERT_FALSE(Write(first).empty());
    ASSERT_FALSE(Write(second).empty());
    EXPECT_EQ(
        test_support::ReadConfig(),
        ExpectedText(kPrivateKey, "10.7.0.5/32", "9.9.9.9",
                     "serverPublicKey0000000000000000000000000000=", "b:1", "0.0.0.0/0, ::/0"));
}

TEST_F(WriteTunnelConfigTest, ClientPublicKeyIsLoggedButNotWritten) {
    Params p;
    // This value is far shorter than 44 characters and is still accepted, so the key check does
    // not apply to the client's public key. Being unlike the other values, it can be searched for
    // in the file without a chance match.
    p.publicKey = "onlyInTheLogKey=";
    LogCapture capture;
    ASSERT_FALSE(Write(p).empty());
    EXPECT_EQ(test_support::ReadConfig().find("onlyInTheLogKey="), std::string::npos);
    EXPECT_TRUE(HasLogLine(capture.text(), "  Client PublicKey (info)   = onlyInTheLogKey="));
}

// Adds nothing of its own; it gives the deletion tests their own suite name and keeps the clean-up
// before and after them.
class DeleteTunnelConfigTest : public WriteTunnelConfigTest {};

// An empty path stands for "no file was written", so deleting is then a silent no-op and can be
// called without checking first.
TEST_F(DeleteTunnelConfigTest, EmptyPathDoesNothingAndLogsNothing) {
    TunnelState state;
    LogCapture capture;
    DeleteTunnelConfig(state);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(state.configFilePath.empty());
}

TEST_F(DeleteTunnelConfigTest, DeletesTheFileAndEmptiesThePath) {
    TunnelState state;
    {
        // Lives only in this block, so the writer's log lines are taken up here and the second
        // capture holds nothing but what the deletion prints.
        LogCapture quiet;
        state.configFilePath = Write(Params{});
    }
    // Makes sure there is a file to delete; otherwise the final check for its absence would prove
    // nothing.
    ASSERT_TRUE(test_support::ConfigExists());
    // Must be taken before the deletion, which empties the path that the expected line needs.
    const std::string shown = Utf8ForLog(state.configFilePath);
    LogCapture capture;
    DeleteTunnelConfig(state);
    // Compares the whole log, so exactly one line may be written.
    EXPECT_EQ(capture.text(), test_support::LogLine("Config file deleted: " + shown));
    EXPECT_TRUE(state.configFilePath.empty());
    EXPECT_FALSE(test_support::ConfigExists());
}

TEST_F(DeleteTunnelConfigTest, MissingFileIsANoteAndThePathIsEmptiedAnyway) {
    TunnelState state;
    {
        LogCapture quiet;
        state.configFilePath = Write(Params{});
    }
    // Takes the file away while the state still holds its path, as happens when WireGuard has
    // removed it first.
    test_support::RemoveConfig();
    const std::string shown = Utf8ForLog(state.configFilePath);
    LogCapture capture;
    DeleteTunnelConfig(state);
    EXPECT_EQ(capture.text(),
              test_support::LogLine(
                  "Note: Could not delete config (may have been removed by WireGuard): " + shown));
    // The path is emptied even though there was nothing to delete, so a later call takes the
    // silent branch instead of logging the note again.
    EXPECT_TRUE(state.configFilePath.empty());
}

}  // namespace
}  // namespace quillmere::tunnel
