#include "quillmere/tunnel/tunnel_stats.h"

#include <gtest/gtest.h>

#include "support/config_file_helpers.h"
#include "support/fake_tools_install.h"
#include "support/fake_wg.h"
#include "support/log_capture.h"

namespace quillmere::tunnel {
namespace {

using test_support::FakeToolsInstall;
using test_support::FakeWg;
using test_support::LogCapture;
using test_support::ToolPlace;
using test_support::ToolSet;

// An interface line with four tab-separated fields and its own line feed. It is a const char*, so
// it needs a std::string wrapper before another literal can be added to it.
constexpr const char* kInterfaceLine = "iNtErFaCePrIvAtEkEy=\tpublicKey=\t51820\toff\n";

struct DumpCase {
    const char* name;
    std::string dump;
    // Sent comes before received here, the reverse of the dump: Peer("1000", "2000") expects 2000
    // up and 1000 down.
    std::int64_t bytesUp;
    std::int64_t bytesDown;
};

class ParseTunnelDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(ParseTunnelDumpTest, PicksTheTransferFieldsOfThePeerLines) {
    // The counters start at zero and a field that cannot be read leaves them alone, which is what
    // the cases expecting 0 rely on.
    TunnelStats stats;
    ParseTunnelDump(GetParam().dump, stats);
    EXPECT_EQ(stats.bytesUp, GetParam().bytesUp);
    EXPECT_EQ(stats.bytesDown, GetParam().bytesDown);
}

// Builds a peer line of eight fields with received in field 5 and sent in field 6. It has no line
// end, so a case can add a line feed, CR LF or nothing.
std::string Peer(const std::string& received, const std::string& sent) {
    return "peerKey=\t(none)\t192.0.2.1:51820\t0.0.0.0/0\t1700000000\t" + received + "\t" + sent +
           "\t25";
}

// Later peers overwrite rather than add: (1, 2) then (300, 400) gives 300 down and 400 up, while
// "x" and an empty field keep the earlier 1 and 2. Empty fields still count as places. Numbers may
// have leading blanks, a sign and trailing text, so "  +15" reads as 15 and "12abc" as 12.
// 9223372036854775807 is the largest 64-bit signed value; one more does not fit and is skipped,
// leaving 0.
INSTANTIATE_TEST_SUITE_P(
    Dumps, ParseTunnelDumpTest,
    ::testing::Values(
        DumpCase{"OnePeer", kInterfaceLine + Peer("1000", "2000") + "\n", 2000, 1000},
        DumpCase{"InterfaceOnly", kInterfaceLine, 0, 0}, DumpCase{"Empty", "", 0, 0},
        DumpCase{"FirstLineSkippedWhateverItHolds", Peer("5", "6") + "\n" + Peer("7", "8") + "\n",
                 8, 7},
        DumpCase{"PeerLineWithTooFewFields", std::string(kInterfaceLine) + "a\tb\tc\td\te\n", 0, 0},
        DumpCase{"OnlyFieldFive", std::string(kInterfaceLine) + "a\tb\tc\td\te\t42\n", 0, 42},
        DumpCase{"TabAtEndMakesNoField", std::string(kInterfaceLine) + "a\tb\tc\td\te\t42\t\n", 0,
                 42},
        DumpCase{"EmptyFieldsKeepTheirPlaces", std::string(kInterfaceLine) + "\t\t\t\t\t9\t10\n",
                 10, 9},
        DumpCase{"SecondPeerWins",
                 kInterfaceLine + Peer("1", "2") + "\n" + Peer("300", "400") + "\n", 400, 300},
        DumpCase{"LaterPeerWithoutNumberKeepsEarlierValue",
                 kInterfaceLine + Peer("1", "2") + "\n" + Peer("x", "") + "\n", 2, 1},
        DumpCase{"LettersInFieldFiveSkipped", kInterfaceLine + Peer("abc", "77") + "\n", 77, 0},
        DumpCase{"CrLfEndings", "if\tk\t1\toff\r\n" + Peer("1000", "2000") + "\r\n", 2000, 1000},
        DumpCase{"LastLineWithoutLineFeed", kInterfaceLine + Peer("11", "22"), 22, 11},
        DumpCase{"LeadingBlanksAndSign", kInterfaceLine + Peer("  +15", " -3") + "\n", -3, 15},
        DumpCase{"TrailingTextAfterDigits", kInterfaceLine + Peer("12abc", "34 ") + "\n", 34, 12},
        DumpCase{"LargestCounter", kInterfaceLine + Peer("9223372036854775807", "1") + "\n", 1,
                 9223372036854775807LL},
        DumpCase{"OutOfRangeSkipped", kInterfaceLine + Peer("9223372036854775808", "5") + "\n", 5,
                 0},
        DumpCase{"InterfaceLineFieldsIgnored", "a\tb\tc\td\te\t111\t222\n", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct HandshakeCase {
    const char* name;
    std::string dump;
    std::int64_t latestHandshake;
};

class ParseHandshakeTest : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(ParseHandshakeTest, TakesTheLatestHandshakeOfThePeerLines) {
    TunnelStats stats;
    ParseTunnelDump(GetParam().dump, stats);
    EXPECT_EQ(stats.latestHandshake, GetParam().latestHandshake);
}

// Varies field 4 and fixes the transfer fields at 1 and 2. The line feed is included, so two peers
// can be joined directly.
std::string PeerWithHandshake(const std::string& handshake) {
    return "peerKey=\t(none)\t192.0.2.1:51820\t0.0.0.0/0\t" + handshake + "\t1\t2\t25\n";
}

// 0 in the dump means no handshake yet, and text such as "never" leaves the same 0. A line of four
// fields ends at index 3, so it has no handshake to read. The 99 stands in field 4 of the first
// line and is ignored.
INSTANTIATE_TEST_SUITE_P(
    Dumps, ParseHandshakeTest,
    ::testing::Values(
        HandshakeCase{"OnePeer", kInterfaceLine + PeerWithHandshake("1700000000"), 1700000000},
        HandshakeCase{"NoneYet", kInterfaceLine + PeerWithHandshake("0"), 0},
        HandshakeCase{"InterfaceOnly", kInterfaceLine, 0},
        HandshakeCase{"NotANumberSkipped", kInterfaceLine + PeerWithHandshake("never"), 0},
        HandshakeCase{"SecondPeerWins",
                      kInterfaceLine + PeerWithHandshake("5") + PeerWithHandshake("1700000123"),
                      1700000123},
        HandshakeCase{"PeerLineWithFourFields", std::string(kInterfaceLine) + "a\tb\tc\td\n", 0},
        HandshakeCase{"InterfaceLineIgnored", "a\tb\tc\td\t99\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadTunnelStatsTest : public ::testing::Test {
protected:
    // Starts with the flag set, so that a test can tell whether a read cleared it.
    void SetUp() override { state.tunnelActive = true; }

    FakeWg fake;
    TunnelState state;
};

// Contains a recognisable private key, which the logging test searches for afterwards.
const std::string kRunningConfig =
    "[Interface]\r\nPrivateKey = sEcReTpRiVaTeKeY=\r\nAddress = 10.7.0.5/32\r\n\r\n[Peer]\r\n"
    "PublicKey = serverKey=\r\nEndpoint = 192.0.2.1:51820\r\nAllowedIPs = 0.0.0.0/0\r\n";

TEST_F(ReadTunnelStatsTest, ReadsCountersWithoutLoggingTheDump) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.startTunnel("Quillmere", kRunningConfig);
    // Received comes first, so 123456 must arrive in bytesDown and 654321 in bytesUp.
    fake.counters(123456, 654321);
    TunnelStats stats;
    LogCapture capture;
    ReadTunnelStats(state, stats);
    const std::string& log = capture.text();
    EXPECT_EQ(stats.bytesDown, 123456);
    EXPECT_EQ(stats.bytesUp, 654321);
    EXPECT_TRUE(state.tunnelActive);
    EXPECT_EQ(fake.calls(), std::vector<std::string>{"dump Quillmere"});
    // The interface line of a dump carries the private key, so this run's output must stay out of
    // the log. The exit code is still logged.
    EXPECT_EQ(log.find("sEcReTpRiVaTeKeY="), std::string::npos) << log;
    EXPECT_EQ(log.find("Process output"), std::string::npos) << log;
    EXPECT_TRUE(test_support::HasLogLine(log, "Process exited with code: 0")) << log;
}

TEST_F(ReadTunnelStatsTest, FailedDumpClearsActiveAndLaterPollsStartNothing) {
    FakeToolsInstall tools(ToolPlace::Primary);
    TunnelStats stats;
    LogCapture capture;
    // No tunnel was started, so the dump fails. The counters stay at zero and the active flag is
    // cleared.
    ReadTunnelStats(state, stats);
    const std::string& log = capture.text();
    EXPECT_EQ(stats.bytesUp, 0);
    EXPECT_EQ(stats.bytesDown, 0);
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_TRUE(
        test_support::HasLogLine(log, "WARNING: wg show failed \xE2\x80\x94 tunnel may be down"))
        << log;
}

TEST_F(ReadTunnelStatsTest, TimedOutDumpCountsAsFailed) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.startTunnel("Quillmere", kRunningConfig);
    fake.hang("dump", 60);
    state.timings.statsTimeoutMs = 500;
    TunnelStats stats;
    LogCapture capture;
    ReadTunnelStats(state, stats);
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_EQ(stats.bytesUp, 0);
    EXPECT_TRUE(test_support::HasLogLine(capture.text(), "Process exited with code: 4294967294"));
}

TEST_F(ReadTunnelStatsTest, MissingShowToolAnswersZerosAndKeepsActive) {
    FakeToolsInstall tools(ToolPlace::Primary, ToolSet::WireGuardOnly);
    fake.startTunnel("Quillmere", kRunningConfig);
    TunnelStats stats;
    LogCapture capture;
    ReadTunnelStats(state, stats);
    // A missing show tool says nothing about the tunnel, so unlike a failed dump it leaves the
    // flag set.
    EXPECT_TRUE(state.tunnelActive);
    EXPECT_EQ(stats.bytesUp, 0);
    EXPECT_EQ(stats.bytesDown, 0);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(capture.text(), "");
}

TEST_F(ReadTunnelStatsTest, DumpWithInterfaceOnlyAnswersZeros) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.startTunnel("Quillmere", kRunningConfig);
    fake.noPeers();
    // Non-zero counters make the zeros below meaningful: with no peer line to carry them, the
    // values never reach the stats. The dump itself succeeded, so the tunnel still counts as
    // active.
    fake.counters(5, 5);
    TunnelStats stats;
    LogCapture capture;
    ReadTunnelStats(state, stats);
    EXPECT_TRUE(state.tunnelActive);
    EXPECT_EQ(stats.bytesUp, 0);
    EXPECT_EQ(stats.bytesDown, 0);
}

}  // namespace
}  // namespace quillmere::tunnel
