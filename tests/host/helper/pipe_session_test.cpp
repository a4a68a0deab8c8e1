/*
 * Drives PipeSession one input line at a time: each JSON call passed to handleLine gives one JSON
 * answer, keyed ok, error, notImplemented or badInput. The fixture puts fakes in place of the
 * WireGuard tools, so the tests can follow a tunnel through the answers, the shared TunnelState,
 * the fake's running tunnels, the config file and the captured log. Start-up checks clear a tunnel
 * left over from earlier, and finish tears down the one the session brought up.
 */
#include "pipe_session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quillmere/tunnel/os/platform_texts.h"
#include "support/config_file_helpers.h"
#include "support/fake_tools_install.h"
#include "support/fake_wg.h"
#include "support/fast_timings.h"
#include "support/log_capture.h"

namespace quillmere::helper {
namespace {

using tunnel::test_support::FakeToolsInstall;
using tunnel::test_support::FakeWg;
using tunnel::test_support::HasLogLine;
using tunnel::test_support::HasLogLinesInOrder;
using tunnel::test_support::LogCapture;
using tunnel::test_support::ToolPlace;

// The adjacent literals join into a single line without a line feed, as handleLine takes one line
// per call. The private key is an easily recognised text, so a log can be searched for it.
const std::string kEstablish =
    R"({"method":"establishTunnel","arguments":{"privateKey":"cLiPrIvAtE000000000000000000000000000000000=","publicKey":"client=",)"
    R"("serverPublicKey":"server0000000000000000000000000000000000000=","endpoint":"192.0.2.1:51820","allowedIps":"10.0.0.0/8",)"
    R"("dns":"9.9.9.9","address":"10.7.0.5/32"}})";

class PipeSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removed before the test as well as after it, so a file left by an aborted run is not
        // mistaken for this test's.
        tunnel::test_support::RemoveConfig();
        state.timings = tunnel::test_support::FastTimings();
    }
    void TearDown() override { tunnel::test_support::RemoveConfig(); }

    FakeWg fake;
    FakeToolsInstall tools{ToolPlace::Primary};
    // Sessions work on this object rather than on a copy, so a test can read tunnelActive here
    // even after its session is gone.
    tunnel::TunnelState state;
};

struct LineCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Takes WithParamInterface rather than TestWithParam, because PipeSessionTest already derives from
// testing::Test and a second Test base would be ambiguous.
class PipeLineTest : public PipeSessionTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PipeLineTest, OneAnswerLinePerInputLine) {
    PipeSession session(state);
    LogCapture capture;
    EXPECT_EQ(session.handleLine(GetParam().input), GetParam().expected);
}

// The answers keep three failures apart: badInput for a line that is no call, notImplemented for
// an unknown method, and error with a code for a known method with unusable arguments. Method
// names are case-sensitive, so EstablishTunnel is unknown. A numeric endpoint counts as missing
// and gets the same message as an absent one. Teardown while idle succeeds, so a caller need not
// ask first whether a tunnel is up.
INSTANTIATE_TEST_SUITE_P(
    Lines, PipeLineTest,
    ::testing::Values(
        LineCase{
            "NoArguments", R"({"method":"establishTunnel"})",
            R"({"error":{"code":"INVALID_ARGUMENTS","message":"establishTunnel requires a map of config params"}})"},
        LineCase{
            "ListArgument", R"({"method":"establishTunnel","arguments":["a"]})",
            R"({"error":{"code":"INVALID_ARGUMENTS","message":"establishTunnel requires a map of config params"}})"},
        LineCase{
            "NumberIsNotAString",
            R"({"method":"establishTunnel","arguments":{"privateKey":"k","serverPublicKey":"s","endpoint":51820}})",
            R"({"error":{"code":"INVALID_CONFIG","message":"privateKey, serverPublicKey, and endpoint are required"}})"},
        LineCase{"StatsWhileIdle", R"({"method":"getTunnelStats"})",
                 R"({"ok":{"bytesUp":0,"bytesDown":0,"latestHandshake":0}})"},
        LineCase{"TearDownWhileIdle", R"({"method":"tearDownTunnel","arguments":null})",
                 R"({"ok":null})"},
        LineCase{"Unknown", R"({"method":"EstablishTunnel"})", R"({"notImplemented":true})"},
        LineCase{"TunnelActiveWhileIdle", R"({"method":"tunnelActive"})", R"({"ok":false})"},
        LineCase{"CheckWireGuard", R"({"method":"checkWireGuard"})", R"({"ok":null})"},
        LineCase{"WindowTeardownWhileIdle",
                 R"({"method":"tearDownOnExit","arguments":"onDestroy"})", R"({"ok":null})"},
        LineCase{
            "WindowTeardownOfAnUnknownKind", R"({"method":"tearDownOnExit","arguments":"Rm -rf"})",
            R"({"error":{"code":"INVALID_ARGUMENTS","message":"tearDownOnExit takes \"onDestroy\" or \"destructor\""}})"},
        LineCase{"NotAnObject", "[1,2]", R"({"badInput":"expected a JSON object"})"},
        LineCase{"MethodNotString", R"({"method":7})",
                 R"({"badInput":"\"method\" must be a string"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes a call whose arguments are lists nested the given number of levels deep. The call's own
// object adds one more level to the line.
std::string NestedArguments(std::size_t levels, std::string_view method = "getTunnelStats") {
    return R"({"method":")" + std::string(method) + R"(","arguments":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
}

// Deep nesting would exhaust the stack while the call is converted, ending the process before
// its end-of-input teardown: it is refused as bad input, however deep.
TEST_F(PipeSessionTest, DeeplyNestedInputIsRefusedWithoutCrashing) {
    PipeSession session(state);
    LogCapture capture;
    // 64 lists and the surrounding object make 65 levels, the first depth refused. The largest
    // case would show a check that itself recurses once per level.
    for (const std::size_t levels : {64u, 1000u, 1000000u}) {
        EXPECT_EQ(session.handleLine(NestedArguments(levels)),
                  R"({"badInput":"input nested deeper than 64 levels"})")
            << levels;
    }
    // 63 lists and the object make exactly 64 levels, the deepest line accepted. getTunnelStats
    // answers as usual although it was given arguments.
    EXPECT_EQ(session.handleLine(NestedArguments(63)),
              R"({"ok":{"bytesUp":0,"bytesDown":0,"latestHandshake":0}})");
    // A number beyond a double's range is bad input too, not the end of the process.
    const auto overflow = nlohmann::ordered_json::parse(
        session.handleLine(R"({"method":"getTunnelStats","arguments":-3e447})"));
    // A double ends near 1.8e308, so -3e447 does not fit. Just the key is checked, which leaves
    // the wording of the reason open.
    EXPECT_TRUE(overflow.contains("badInput")) << overflow.dump();
    // Brackets inside texts are not nesting.
    EXPECT_EQ(session.handleLine(R"({"method":"getTunnelStats","arguments":")" +
                                 std::string(1000, '[') + R"(\""})"),
              R"({"ok":{"bytesUp":0,"bytesDown":0,"latestHandshake":0}})");
}

class CliInvalidJsonTest : public PipeSessionTest,
                           public ::testing::WithParamInterface<std::string> {};

TEST_P(CliInvalidJsonTest, BadInputWithTheParsersReason) {
    PipeSession session(state);
    LogCapture capture;
    const auto answer = nlohmann::ordered_json::parse(session.handleLine(GetParam()));
    ASSERT_TRUE(answer.contains("badInput")) << answer.dump();
    // "parse error" is the JSON library's own wording, passed on in the answer, so a change of
    // library can break this check.
    EXPECT_NE(answer["badInput"].get<std::string>().find("parse error"), std::string::npos);
    EXPECT_EQ(answer.size(), 1u);
    // A line that does not parse must not run a tool.
    EXPECT_TRUE(fake.calls().empty());
}

// The last line starts with a complete, valid call. It must be refused as a whole, not answered
// for its first part.
INSTANTIATE_TEST_SUITE_P(Lines, CliInvalidJsonTest,
                         ::testing::Values("{\"method\":", "", "establishTunnel", "{'a':1}",
                                           "{\"method\":\"getTunnelStats\"} trailing"));

TEST_F(PipeSessionTest, TunnelLastsForTheRunAndEndOfInputTearsItDown) {
    LogCapture capture;
    {
        // The inner block destroys the session before the checks below, so they see what remains
        // once the run is over.
        PipeSession session(state);
        EXPECT_EQ(session.handleLine(kEstablish), R"({"ok":null})");
        EXPECT_TRUE(state.tunnelActive);
        // The first number comes back as bytesDown and the second as bytesUp; two different values
        // make a swap visible.
        fake.counters(300, 700);
        fake.handshake(1765800000);
#ifdef _WIN32
        // Windows follows network changes itself: there is no count to give.
        constexpr const char* kCounters =
            R"({"ok":{"bytesUp":700,"bytesDown":300,"latestHandshake":1765800000}})";
#else
        constexpr const char* kCounters =
            R"({"ok":{"bytesUp":700,"bytesDown":300,"latestHandshake":1765800000,"networkChanges":0}})";
#endif
        EXPECT_EQ(session.handleLine(R"({"method":"getTunnelStats"})"), kCounters);
        // Stands for the end of input and does the teardown that logs the OnDestroy line.
        session.finish();
    }
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(tunnel::test_support::ConfigExists());
    const std::string& log = capture.text();
    EXPECT_TRUE(HasLogLine(log, "OnDestroy: Tearing down active tunnel")) << log;
    // The capture was opened before the session, so this search covers establishing, statistics
    // and teardown alike.
    EXPECT_EQ(log.find("cLiPrIvAtE000000000000000000000000000000000="), std::string::npos)
        << "private key logged";
}

TEST_F(PipeSessionTest, DiagnosticsComeBackAsOneTextWithoutTheKey) {
    LogCapture capture;
    PipeSession session(state);
    EXPECT_EQ(session.handleLine(kEstablish), R"({"ok":null})");
    const auto answer =
        nlohmann::ordered_json::parse(session.handleLine(R"({"method":"getTunnelDiagnostics"})"));
    // Stops the test here if ok is not a text, since get<std::string> would throw on any other
    // type.
    ASSERT_TRUE(answer.contains("ok") && answer["ok"].is_string()) << answer.dump();
    const std::string text = answer["ok"].get<std::string>();
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // starts-with check.
    EXPECT_EQ(text.rfind("Tunnel up: yes\n", 0), 0u) << text;
    EXPECT_NE(text.find("-- wg show --"), std::string::npos) << text;
    EXPECT_EQ(text.find("cLiPrIvAtE="), std::string::npos) << text;
    session.finish();
}

TEST_F(PipeSessionTest, StartupChecksReportAndRemoveAnOrphan) {
    // Started in the fake directly and not through a session, so state knows nothing of this
    // tunnel: that is what makes it an orphan.
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    LogCapture capture;
    PipeSession session(state);
    session.runStartupChecks(true);
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_TRUE(
        HasLogLine(capture.text(), "WARNING: Found orphaned Quillmere tunnel, cleaning up..."));
}

// The window's start-up checks and teardowns, asked for over the pipe.
TEST_F(PipeSessionTest, HostStepsRunTheWindowsChecksAndTeardowns) {
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    LogCapture capture;
    PipeSession session(state);
    // The orphan has to go first: it bears the same name as the session's own tunnel, so later
    // checks of running could not tell the two apart.
    EXPECT_EQ(session.handleLine(R"({"method":"removeOrphanedTunnel"})"), R"({"ok":null})");
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_EQ(session.handleLine(kEstablish), R"({"ok":null})");
    EXPECT_EQ(session.handleLine(R"({"method":"tunnelActive"})"), R"({"ok":true})");
    // The argument selects which exit step runs. "destructor" logs the Destructor line expected
    // below, where finish logs the OnDestroy one.
    EXPECT_EQ(session.handleLine(R"({"method":"tearDownOnExit","arguments":"destructor"})"),
              R"({"ok":null})");
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(tunnel::test_support::ConfigExists());
    EXPECT_EQ(session.handleLine(R"({"method":"tunnelActive"})"), R"({"ok":false})");
    // The order matters as well as the lines: orphan removed, tunnel established, tunnel torn
    // down.
    EXPECT_TRUE(HasLogLinesInOrder(capture.text(),
                                   {"WARNING: Found orphaned Quillmere tunnel, cleaning up...",
                                    "Tunnel established successfully via WireGuard CLI",
                                    "Destructor: cleaning up active tunnel"}))
        << capture.text();
}

TEST_F(PipeSessionTest, ErrorMessageWithNonUtf8ToolOutputStaysValidJson) {
    // The byte 0xFF never occurs in UTF-8, and the JSON library's dump throws on such text unless
    // told to replace or ignore it. The space after \xff is needed, since the escape would
    // otherwise take in the b of "byte".
    fake.script("install", 3, "bad \xff byte\n");
    PipeSession session(state);
    LogCapture capture;
    const std::string answer = session.handleLine(kEstablish);
    // Parsing is itself a check: it throws, and so fails the test, if the answer is not valid
    // JSON.
    const auto parsed = nlohmann::ordered_json::parse(answer);
    EXPECT_EQ(parsed["error"]["code"], "TUNNEL_START_FAILED");
    // The tool's exit code, 3 as scripted above, must reach the caller in the message.
    EXPECT_NE(parsed["error"]["message"].get<std::string>().find("(exit code: 3)"),
              std::string::npos);
}

}  // namespace
}  // namespace quillmere::helper
