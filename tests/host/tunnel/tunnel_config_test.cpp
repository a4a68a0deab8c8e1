#include "quillmere/tunnel/tunnel_config.h"

#include <gtest/gtest.h>

#include "quillmere/tunnel/native_log.h"
#include "support/config_file_helpers.h"
#include "support/log_capture.h"

namespace quillmere::tunnel {
namespace {

using testing::HasLogLine;
using testing::HasLogLinesInOrder;
using testing::LogCapture;

constexpr const char* kPrivateKey = "cPrIvAtEkEyOfTheClientForTests000000000000=";

struct TrimCase {
    std::string input;
    std::string expected;
};

class TrimWhitespaceTest : public ::testing::TestWithParam<TrimCase> {};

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
    Params()
        : TunnelParameters{
              kPrivateKey, "clientPublicKey=", "serverPublicKey=", "vpn.example.net:51820",
              "0.0.0.0/0", "9.9.9.9",          "10.7.0.5/32"} {}
};

NativeString Write(const Params& p) {
    return WriteTunnelConfig(p);
}

std::string ExpectedText(const std::string& privateKey, const std::string& address,
                         const std::string& dns, const std::string& serverKey,
                         const std::string& endpoint, const std::string& allowed) {
    return "[Interface]\r\nPrivateKey = " + privateKey + "\r\nAddress = " + address +
           "\r\nDNS = " + dns + "\r\n\r\n[Peer]\r\nPublicKey = " + serverKey +
           "\r\nEndpoint = " + endpoint + "\r\nAllowedIPs = " + allowed +
           "\r\nPersistentKeepalive = 25\r\n";
}

class WriteTunnelConfigTest : public ::testing::Test {
protected:
    void SetUp() override { testing::RemoveConfig(); }
    void TearDown() override { testing::RemoveConfig(); }
};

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

Params With(void (*change)(Params&)) {
    Params p;
    change(p);
    return p;
}

TEST_P(NormaliseTest, WritesTheTenLinesWithNormalisedValues) {
    const NormaliseCase& c = GetParam();
    LogCapture capture;
    const NativeString path = Write(c.params);
    const std::string& log = capture.text();
    ASSERT_FALSE(path.empty()) << log;
    EXPECT_EQ(std::filesystem::path(path), testing::ConfigPath());
    const std::string expected = ExpectedText(TrimWhitespace(c.params.privateKey), c.address, c.dns,
                                              TrimWhitespace(c.params.serverPublicKey),
                                              TrimWhitespace(c.params.endpoint), c.allowed);
    EXPECT_EQ(testing::ReadConfig(), expected);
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
        NormaliseCase{"AsGiven", Params{}, "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0", ""},
        NormaliseCase{"AddressWithoutPrefixGets24", With([](Params& p) { p.address = "10.7.0.5"; }),
                      "10.7.0.5/24", "9.9.9.9", "0.0.0.0/0", ""},
        NormaliseCase{"Ipv6AddressWithoutPrefixGets24",
                      With([](Params& p) { p.address = "fd00::5"; }), "fd00::5/24", "9.9.9.9",
                      "0.0.0.0/0", ""},
        NormaliseCase{"EmptyAddressFallsBack", With([](Params& p) { p.address = ""; }),
                      "10.8.0.2/24", "9.9.9.9", "0.0.0.0/0",
                      "WARNING: No tunnel address \xE2\x80\x94 using fallback: 10.8.0.2/24"},
        NormaliseCase{"BlankDnsGetsDefaults", With([](Params& p) { p.dns = " \t "; }),
                      "10.7.0.5/32", "1.1.1.1, 1.0.0.1", "0.0.0.0/0",
                      "WARNING: No DNS, using Cloudflare defaults"},
        NormaliseCase{"EmptyAllowedIpsSilentlyDefault", With([](Params& p) { p.allowedIps = ""; }),
                      "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0, ::/0", ""},
        NormaliseCase{"BlanksAndLineBreaksAtEndsTrimmed", With([](Params& p) {
                          p.privateKey = std::string("\r\n ") + kPrivateKey + " \n";
                          p.serverPublicKey = "\tserverPublicKey=\r\n";
                          p.endpoint = " vpn.example.net:51820 ";
                          p.address = " 10.7.0.5/32\n";
                      }),
                      "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0", ""},
        NormaliseCase{"BlankKeysAreWrittenEmpty", With([](Params& p) {
                          p.serverPublicKey = "   ";
                          p.endpoint = "\t";
                      }),
                      "10.7.0.5/32", "9.9.9.9", "0.0.0.0/0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineBreakCase {
    const char* name;
    void (*change)(Params&);
    const char* reason = "contains a line break";
};

class LineBreakTest : public WriteTunnelConfigTest,
                      public ::testing::WithParamInterface<LineBreakCase> {};

// wg-quick expands Address, DNS and AllowedIPs unquoted: a wildcard there would match files.
TEST_P(LineBreakTest, ValueWithInnerLineBreakOrWildcardIsRefusedAndNothingWritten) {
    Params p;
    GetParam().change(p);
    LogCapture capture;
    const NativeString path = Write(p);
    const std::string& log = capture.text();
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(testing::ConfigExists());
    EXPECT_EQ(log.find("Config written"), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam().reason), std::string::npos) << log;
    EXPECT_EQ(log.find(kPrivateKey), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LineBreakTest,
    ::testing::Values(
        LineBreakCase{"PrivateKey", [](Params& p) { p.privateKey = "abc\ndef"; }},
        LineBreakCase{"Endpoint",
                      [](Params& p) { p.endpoint = "host:1\r\nPostUp = touch /tmp/x"; }},
        LineBreakCase{"AllowedIps", [](Params& p) { p.allowedIps = "0.0.0.0/0\r::/0"; }},
        LineBreakCase{"Dns", [](Params& p) { p.dns = "1.1.1.1\n[Peer]"; }},
        LineBreakCase{"Address", [](Params& p) { p.address = "10.0.0.2\n/24"; }},
        LineBreakCase{"ServerKey", [](Params& p) { p.serverPublicKey = "a\nb"; }},
        LineBreakCase{"AddressStar", [](Params& p) { p.address = "/*/*/24"; },
                      "contains a wildcard character"},
        LineBreakCase{"DnsQuestionMark", [](Params& p) { p.dns = "1.1.1.?"; },
                      "contains a wildcard character"},
        LineBreakCase{"AllowedIpsBracket", [](Params& p) { p.allowedIps = "[a-z]*/0"; },
                      "contains a wildcard character"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTunnelConfigTest, SecondWriteReplacesTheWholeFile) {
    Params first;
    first.endpoint = "first.example.net:51820";
    first.allowedIps = "10.0.0.0/8, 192.168.0.0/16, 172.16.0.0/12";
    Params second;
    second.endpoint = "b:1";
    LogCapture capture;
    ASSERT_FALSE(Write(first).empty());
    ASSERT_FALSE(Write(second).empty());
    EXPECT_EQ(testing::ReadConfig(), ExpectedText(kPrivateKey, "10.7.0.5/32", "9.9.9.9",
                                                  "serverPublicKey=", "b:1", "0.0.0.0/0"));
}

TEST_F(WriteTunnelConfigTest, ClientPublicKeyIsLoggedButNotWritten) {
    Params p;
    p.publicKey = "onlyInTheLogKey=";
    LogCapture capture;
    ASSERT_FALSE(Write(p).empty());
    EXPECT_EQ(testing::ReadConfig().find("onlyInTheLogKey="), std::string::npos);
    EXPECT_TRUE(HasLogLine(capture.text(), "  Client PublicKey (info)   = onlyInTheLogKey="));
}

class DeleteTunnelConfigTest : public WriteTunnelConfigTest {};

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
        LogCapture quiet;
        state.configFilePath = Write(Params{});
    }
    ASSERT_TRUE(testing::ConfigExists());
    const std::string shown = Utf8ForLog(state.configFilePath);
    LogCapture capture;
    DeleteTunnelConfig(state);
    EXPECT_EQ(capture.text(), testing::LogLine("Config file deleted: " + shown));
    EXPECT_TRUE(state.configFilePath.empty());
    EXPECT_FALSE(testing::ConfigExists());
}

TEST_F(DeleteTunnelConfigTest, MissingFileIsANoteAndThePathIsEmptiedAnyway) {
    TunnelState state;
    {
        LogCapture quiet;
        state.configFilePath = Write(Params{});
    }
    testing::RemoveConfig();
    const std::string shown = Utf8ForLog(state.configFilePath);
    LogCapture capture;
    DeleteTunnelConfig(state);
    EXPECT_EQ(capture.text(),
              testing::LogLine(
                  "Note: Could not delete config (may have been removed by WireGuard): " + shown));
    EXPECT_TRUE(state.configFilePath.empty());
}

}  // namespace
}  // namespace quillmere::tunnel
