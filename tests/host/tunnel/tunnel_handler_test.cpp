/*
 * Sends method calls with argument maps to HandleTunnelCall against a fake set of WireGuard tools,
 * and checks the answer, the log text, the recorded tool calls and the state left behind. The
 * fixture keeps one TunnelState for the length of a test, so a test can establish a tunnel and
 * then replace it, tear it down or ask for its statistics. A typical test puts the tools in place,
 * starts a LogCapture and only then makes the call, so that the capture holds that call's lines
 * alone. Bad input is covered by parameter tables, most of them built by changing one entry of a
 * full parameter map. Expected text that differs by platform comes from the platform texts, the
 * support helpers or an #ifdef.
 */
#include "quillmere/tunnel/tunnel_handler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/platform_texts.h"
#include "support/config_file_helpers.h"
#include "support/fake_tools_install.h"
#include "support/fake_wg.h"
#include "support/fast_timings.h"
#include "support/log_capture.h"
#include "support/platform_expectations.h"
#include "support/recording_result.h"

namespace quillmere::tunnel {
namespace {

using codec::EncodableList;
using codec::EncodableMap;
using codec::EncodableValue;
using codec::MethodCall;
using codec::MethodResponse;
using test_support::FakeToolsInstall;
using test_support::FakeWg;
using test_support::HasLogLine;
using test_support::HasLogLinesInOrder;
using test_support::LogCapture;
using test_support::RecordingResult;
using test_support::ToolPlace;

constexpr const char* kPrivateKey = "yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=";
constexpr const char* kClientKey = "HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=";
constexpr const char* kServerKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// A complete map that establishTunnel accepts. Tests remove or replace single entries, so a
// changed outcome can be put down to that entry. There is no killSwitch entry, which is a case of
// its own further down.
EncodableMap FullParams() {
    return EncodableMap{
        {"privateKey", kPrivateKey},     {"publicKey", kClientKey},
        {"serverPublicKey", kServerKey}, {"endpoint", "192.0.2.1:51820"},
        {"allowedIps", "0.0.0.0/0"},     {"dns", "9.9.9.9"},
        {"address", "10.7.0.5/32"},
    };
}

// Takes the map by value, so the caller's copy stays as it was. Entries are matched by key; a key
// that is not there leaves the map unchanged.
EncodableMap Without(EncodableMap map, std::string_view key) {
    std::erase_if(map, [key](const auto& entry) { return entry.first == EncodableValue(key); });
    return map;
}

// EncodableMap is a sequence of pairs and does not reject a second entry with the same key, so the
// old one has to go first. With(FullParams(), "dns", "") still has seven entries, but dns now
// stands last instead of sixth.
EncodableMap With(EncodableMap map, std::string_view key, EncodableValue value) {
    map = Without(std::move(map), key);
    map.emplace_back(EncodableValue(key), std::move(value));
    return map;
}

MethodResponse ErrorResponse(const std::string& code, const std::string& message) {
    return MethodResponse::error(code, message);
}

// GoogleTest builds a new fixture for each test and each parameter, so no tunnel state carries
// over. The config file is on disk and outlives the fixture, which is why it is removed both
// before and after the test: the first removal also covers a run that ended before its TearDown.
class TunnelHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::RemoveConfig();
        // The handler gets its timings through the state, so the shortened ones have to be in
        // place before the first call.
        state.timings = test_support::FastTimings();
    }
    void TearDown() override { test_support::RemoveConfig(); }

    // Calls the handler and returns its one answer.
    MethodResponse call(const std::string& method, std::optional<EncodableValue> arguments) {
        // A new recorder for each call, so the count below is of this call's answers even when a
        // test makes several calls on the same state.
        RecordingResult result;
        HandleTunnelCall(state, MethodCall{method, std::move(arguments)}, result);
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
        // void. The next line therefore has to cope with an empty list: front() on it would be
        // undefined, so a default response is returned and the test goes on, already marked as
        // failed.
        EXPECT_EQ(result.responses.size(), 1u) << "answered exactly once";
        return result.responses.empty() ? MethodResponse{} : result.responses.front();
    }
    MethodResponse establish(EncodableMap params) {
        return call("establishTunnel", EncodableValue(std::move(params)));
    }

    FakeWg fake;
    // Declared after the fake, so it is destroyed before it.
    TunnelState state;
};

// An empty optional means the call came without arguments, which is a different case from an
// argument that is present but holds a null value; both are in the table. The name becomes part of
// the test name, so it must be unique and hold letters, digits or underscores only.
struct BadArgumentCase {
    const char* name;
    std::optional<EncodableValue> arguments;
};

class InvalidArgumentsTest : public TunnelHandlerTest,
                             public ::testing::WithParamInterface<BadArgumentCase> {};

TEST_P(InvalidArgumentsTest, AnsweredBeforeAnythingRuns) {
    // The tools are there, so the absence of tool calls below cannot be put down to a missing
    // WireGuard.
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    const MethodResponse response = call("establishTunnel", GetParam().arguments);
    EXPECT_EQ(response, ErrorResponse("INVALID_ARGUMENTS",
                                      "establishTunnel requires a map of config params"));
    // The whole log is compared, not searched: the line naming the call is the only one allowed,
    // so no later step of establishTunnel got far enough to log.
    EXPECT_EQ(capture.text(), test_support::LogLine("Tunnel channel call: establishTunnel"));
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_FALSE(test_support::ConfigExists());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, InvalidArgumentsTest,
    ::testing::Values(BadArgumentCase{"Absent", std::nullopt},
                      BadArgumentCase{"Null", EncodableValue()},
                      BadArgumentCase{"List", EncodableValue(EncodableList{"privateKey"})},
                      BadArgumentCase{"String", EncodableValue("privateKey=abc")},
                      BadArgumentCase{"Integer", EncodableValue(int32_t{7})}),
    [](const auto& info) { return std::string(info.param.name); });

// fallbackLogged tells whether the handler should have tried the client key in place of a missing
// server key. That step comes before the check for required values, so it can be logged even
// though the call is refused afterwards.
struct BadConfigCase {
    const char* name;
    EncodableMap params;
    bool fallbackLogged;
};

class InvalidConfigTest : public TunnelHandlerTest,
                          public ::testing::WithParamInterface<BadConfigCase> {};

TEST_P(InvalidConfigTest, RequiredValuesMissingOrNotStrings) {
    FakeToolsInstall tools(ToolPlace::Primary);
    // The state is made to look connected first. With the default of inactive and an empty path,
    // the checks at the end would pass even if the handler had reset it; this way they show that a
    // refused request leaves a running tunnel alone.
    state.tunnelActive = true;
    state.configFilePath = test_support::ConfigPath().native();
    LogCapture capture;
    const MethodResponse response = establish(GetParam().params);
    const std::string& log = capture.text();
    EXPECT_EQ(response, ErrorResponse("INVALID_CONFIG",
                                      "privateKey, serverPublicKey, and endpoint are required"));
    // Comparing with the flag tests both directions: the line must be there when expected and must
    // be missing when not.
    EXPECT_EQ(HasLogLine(log, "serverPublicKey not provided, falling back to publicKey"),
              GetParam().fallbackLogged)
        << log;
    // The line naming the keys belongs to a call that passed the check, so a refused one must not
    // have reached it.
    EXPECT_EQ(log.find("Keys:"), std::string::npos) << log;
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(state.tunnelActive) << "state unchanged";
    EXPECT_FALSE(state.configFilePath.empty());
}

// A value of the wrong type counts as missing: the number 51820 is no endpoint, and a list is
// refused even though it holds the right key. With serverPublicKey as an int64 and no publicKey,
// the handler finds no server key, logs the fallback, finds no client key either and answers
// INVALID_CONFIG. The empty map takes the same path.
INSTANTIATE_TEST_SUITE_P(
    Params, InvalidConfigTest,
    ::testing::Values(
        BadConfigCase{"NoPrivateKey", Without(FullParams(), "privateKey"), false},
        BadConfigCase{"EmptyPrivateKey", With(FullParams(), "privateKey", ""), false},
        BadConfigCase{"NoEndpoint", Without(FullParams(), "endpoint"), false},
        BadConfigCase{"EndpointNumber", With(FullParams(), "endpoint", int32_t{51820}), false},
        BadConfigCase{"PrivateKeyList",
                      With(FullParams(), "privateKey", EncodableList{kPrivateKey}), false},
        BadConfigCase{"NeitherServerNorClientKey",
                      Without(Without(FullParams(), "serverPublicKey"), "publicKey"), true},
        BadConfigCase{"ServerKeyInt64AndNoClientKey",
                      With(Without(FullParams(), "publicKey"), "serverPublicKey", int64_t{1}),
                      true},
        BadConfigCase{"EmptyMap", EncodableMap{}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The call names no kill switch: the AllowedIPs go as given on every platform (on Windows a /0
// keeps WireGuard's own block of untunnelled traffic, as without the setting). IPv6 is taken
// either way.
constexpr char kAllowedWithoutKillSwitch[] = "0.0.0.0/0, ::/0";

// Follows one successful call through answer, state, running tunnel, config text and log. Other
// tests change one thing about this call and check only what differs.
TEST_F(TunnelHandlerTest, EstablishWritesInstallsAndAnswersSuccess) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    const MethodResponse response = establish(FullParams());
    const std::string& log = capture.text();
    EXPECT_EQ(response, MethodResponse::success());
    EXPECT_TRUE(state.tunnelActive);
    EXPECT_EQ(std::filesystem::path(state.configFilePath), test_support::ConfigPath());
    EXPECT_TRUE(fake.running("Quillmere"));
    // The whole text is compared, so the order of the lines, the CRLF endings and the blank line
    // before [Peer] all count. Two parts do not come from the parameters: "::/0" is added to the
    // single range that was passed, and PersistentKeepalive is written as 25.
    EXPECT_EQ(fake.installedConfig(),
              std::string("[Interface]\r\nPrivateKey = ") + kPrivateKey +
                  "\r\nAddress = 10.7.0.5/32\r\nDNS = 9.9.9.9\r\n" +
                  test_support::InterfaceLinesOfOurOwn() +
                  "\r\n[Peer]\r\nPublicKey = " + kServerKey +
                  "\r\nEndpoint = 192.0.2.1:51820\r\nAllowedIPs = " + kAllowedWithoutKillSwitch +
                  "\r\n"
                  "PersistentKeepalive = 25\r\n");
    // Lines are checked in order: the keys are logged before the config is written, and success is
    // reported only after the install.
    EXPECT_TRUE(HasLogLinesInOrder(
        log, {"Tunnel channel call: establishTunnel",
              std::string("Keys: clientPubKey=") + kClientKey + ", serverPubKey=" + kServerKey,
              "Writing config. Endpoint: 192.0.2.1:51820, Address: 10.7.0.5/32, DNS: 9.9.9.9",
              "======== WireGuard Config ========",
              "Tunnel service installed successfully via " +
                  std::string(os::GetPlatformTexts().wireguardTool),
              "Tunnel established successfully via WireGuard CLI"}))
        << log;
    // The log has a section for the config, so a key shown along with the other lines would be
    // found here.
    EXPECT_EQ(log.find(kPrivateKey), std::string::npos) << "private key logged";
    EXPECT_EQ(log.find("Tunnel already active"), std::string::npos);
}

// An empty killSwitch means the key is left out of the call, not that it is false; the two give
// different AllowedIPs on Windows.
struct KillSwitchKeyCase {
    const char* name;
    std::optional<EncodableValue> killSwitch;
    const char* allowedIps;
};

class TunnelHandlerKillSwitchKeyTest : public TunnelHandlerTest,
                                       public ::testing::WithParamInterface<KillSwitchKeyCase> {};

// Only a call that turns the switch off lifts WireGuard for Windows' block (by halving the /0);
// one that does not name it gets the AllowedIPs as given, like one that turns it on.
TEST_P(TunnelHandlerKillSwitchKeyTest, AllowedIpsFollowTheKey) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture quiet;
    EncodableMap params = FullParams();
    if (GetParam().killSwitch) {
        params = With(std::move(params), "killSwitch", *GetParam().killSwitch);
    }
    // Fatal on failure, as there would be no installed config to search afterwards.
    ASSERT_EQ(establish(params), MethodResponse::success());
    const std::string line = std::string("\r\nAllowedIPs = ") + GetParam().allowedIps + "\r\n";
    // What WireGuard's tool was handed, and the file itself where the controller keeps it
    // (C:\ProgramData\Quillmere\Quillmere.conf on Windows).
    EXPECT_NE(fake.installedConfig().find(line), std::string::npos) << fake.installedConfig();
    EXPECT_EQ(std::filesystem::path(state.configFilePath), test_support::ConfigPath());
    EXPECT_NE(test_support::ReadConfig().find(line), std::string::npos)
        << test_support::ReadConfig();
}

// IPv6 is taken either way.
#ifdef _WIN32
constexpr char kAllowedSwitchedOff[] = "0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1";
#else
constexpr char kAllowedSwitchedOff[] = "0.0.0.0/0, ::/0";
#endif

// NotABool shows that a key which is present but not a bool is read as off, not as missing: "yes"
// gives the same ranges as false. Code that treats a wrong type like an absent key would fail this
// case on Windows.
INSTANTIATE_TEST_SUITE_P(
    Keys, TunnelHandlerKillSwitchKeyTest,
    ::testing::Values(KillSwitchKeyCase{"Missing", std::nullopt, "0.0.0.0/0, ::/0"},
                      KillSwitchKeyCase{"On", EncodableValue(true), "0.0.0.0/0, ::/0"},
                      KillSwitchKeyCase{"Off", EncodableValue(false), kAllowedSwitchedOff},
                      KillSwitchKeyCase{"NotABool", EncodableValue("yes"), kAllowedSwitchedOff}),
    [](const auto& info) { return std::string(info.param.name); });

// The fallback has to reach both places: the log shows the client key twice, and the config's
// PublicKey line, which names the peer, carries it too.
TEST_F(TunnelHandlerTest, ClientKeyStandsInForAMissingServerKey) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    EXPECT_EQ(establish(Without(FullParams(), "serverPublicKey")), MethodResponse::success());
    EXPECT_TRUE(HasLogLinesInOrder(
        capture.text(),
        {"serverPublicKey not provided, falling back to publicKey",
         std::string("Keys: clientPubKey=") + kClientKey + ", serverPubKey=" + kClientKey}));
    EXPECT_NE(fake.installedConfig().find(std::string("PublicKey = ") + kClientKey + "\r\n"),
              std::string::npos);
}

// The default is filled in before the config is logged and written, so the log line and the file
// show the same two servers.
TEST_F(TunnelHandlerTest, EmptyDnsIsFilledAndWritten) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    EXPECT_EQ(establish(With(FullParams(), "dns", "")), MethodResponse::success());
    EXPECT_TRUE(
        HasLogLinesInOrder(capture.text(), {"DNS empty, defaulting to: 1.1.1.1, 1.0.0.1",
                                            "Writing config. Endpoint: 192.0.2.1:51820, Address: "
                                            "10.7.0.5/32, DNS: 1.1.1.1, 1.0.0.1"}));
    EXPECT_NE(fake.installedConfig().find("\r\nDNS = 1.1.1.1, 1.0.0.1\r\n"), std::string::npos);
}

TEST_F(TunnelHandlerTest, BlankEndpointPassesThePresenceCheckAndIsWrittenEmpty) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    EXPECT_EQ(establish(With(Without(FullParams(), "address"), "endpoint", "   ")),
              MethodResponse::success());
    EXPECT_TRUE(
        HasLogLine(capture.text(), "Writing config. Endpoint:    , Address: , DNS: 9.9.9.9"));
    EXPECT_NE(fake.installedConfig().find("\r\nEndpoint = \r\n"), std::string::npos);
    EXPECT_NE(fake.installedConfig().find("\r\nAddress = 10.8.0.2/24\r\n"), std::string::npos);
}

TEST_F(TunnelHandlerTest, EstablishWhileActiveRemovesTheOldTunnelFirst) {
    FakeToolsInstall tools(ToolPlace::Primary);
    {
        // The inner scope ends this capture before the next one starts, so the lines of the first
        // establish cannot satisfy the checks on the second.
        LogCapture quiet;
        ASSERT_EQ(establish(FullParams()), MethodResponse::success());
    }
    // The calls are recorded in one growing list. Its size now is the index of the first call the
    // second establish makes: with four calls so far, that would be calls[4].
    const std::size_t callsBefore = fake.calls().size();
    const std::string oldUninstall = test_support::UninstallCall();
    LogCapture capture;
    EXPECT_EQ(establish(With(FullParams(), "endpoint", "198.51.100.7:51820")),
              MethodResponse::success());
    const std::string& log = capture.text();
    EXPECT_TRUE(HasLogLinesInOrder(
        log,
        {"Tunnel already active, tearing down first", "Tunnel service uninstalled successfully",
         "Config file deleted: " + Utf8ForLog(test_support::ConfigPath().native()),
         "Writing config. Endpoint: 198.51.100.7:51820, Address: 10.7.0.5/32, DNS: 9.9.9.9",
         "Tunnel established successfully via WireGuard CLI"}))
        << log;
    const std::vector<std::string> calls = fake.calls();
    // Guards the index on the next line, which would read past the end if the second establish had
    // run no tool.
    ASSERT_GT(calls.size(), callsBefore);
    // The very first call must be the removal; a new install before it would meet a tunnel of the
    // same name.
    EXPECT_EQ(calls[callsBefore], oldUninstall);
    EXPECT_TRUE(state.tunnelActive);
    EXPECT_NE(fake.installedConfig().find("Endpoint = 198.51.100.7:51820"), std::string::npos);
}

// The tools are looked for before the file is written, so a machine without WireGuard is not left
// with a config holding a private key.
TEST_F(TunnelHandlerTest, WithoutWireGuardNothingIsWritten) {
    FakeToolsInstall tools(ToolPlace::Nowhere);
    LogCapture capture;
    EXPECT_EQ(establish(FullParams()),
              ErrorResponse("WIREGUARD_NOT_INSTALLED",
                            std::string(os::GetPlatformTexts().notInstalledMessage)));
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_TRUE(state.configFilePath.empty());
}

// The line break in allowedIps would give the config a PostUp line of its own, which wg-quick runs
// as a command. The value is refused as a whole, not cut off at the break, and since writing fails
// before any tool is started, there is nothing to undo.
TEST_F(TunnelHandlerTest, RefusedValueAnswersConfigWriteFailed) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    EXPECT_EQ(establish(With(FullParams(), "allowedIps", "0.0.0.0/0\nPostUp = id")),
              ErrorResponse("CONFIG_WRITE_FAILED", "Failed to write WireGuard config file"));
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_TRUE(state.configFilePath.empty());
    EXPECT_TRUE(fake.calls().empty());
}

// By the time the install fails the config has been written, so the handler has to delete it again
// and clear the path. The tool's text goes into the answer as printed, with its final line break.
TEST_F(TunnelHandlerTest, FailedInstallAnswersStartFailedAndDeletesTheFile) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.script("install", 5, "", "Access is denied.\n");
    LogCapture capture;
    const MethodResponse response = establish(FullParams());
    const os::PlatformTexts& texts = os::GetPlatformTexts();
    EXPECT_EQ(
        response,
        ErrorResponse("TUNNEL_START_FAILED",
                      std::string(texts.wireguardTool) + " " + std::string(texts.installVerb) +
                          " failed (exit code: 5) \xE2\x80\x94 Access is denied.\n"));
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_TRUE(state.configFilePath.empty());
    EXPECT_FALSE(state.tunnelActive);
    // The native path is wide on Windows, hence the conversion before it is compared with the log.
    EXPECT_TRUE(HasLogLine(
        capture.text(), "Config file deleted: " + Utf8ForLog(test_support::ConfigPath().native())));
}

struct ForgedLineCase {
    const char* name;
    std::string method;
    EncodableMap params;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const ForgedLineCase& c, std::ostream* out) {
    *out << c.name;
}

class ForgedLogLineTest : public TunnelHandlerTest,
                          public ::testing::WithParamInterface<ForgedLineCase> {};

// Values come from outside: none may start a line of its own in the host's log.
TEST_P(ForgedLogLineTest, ControlCharactersInValuesAreEscaped) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    // The answer is dropped, since the cases differ in it: one names an unknown method. Only the
    // log matters here, though call() still checks that one answer came.
    call(GetParam().method, EncodableValue(GetParam().params));
    const std::string& log = capture.text();
    // The log's own lines end in real line breaks, so the search is for a break followed by the
    // log prefix. The last check looks for the escaped form, a backslash and an n, and keeps the
    // test from passing merely because the value was not logged at all.
    EXPECT_EQ(log.find("\n[Quillmere Native] FORGED"), std::string::npos) << log;
    EXPECT_EQ(log.find("\r"), std::string::npos) << log;
    EXPECT_NE(log.find("\\n[Quillmere Native] FORGED"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ForgedLogLineTest,
    ::testing::Values(
        ForgedLineCase{"PublicKey", "establishTunnel",
                       With(FullParams(), "publicKey", "k=\n[Quillmere Native] FORGED")},
        ForgedLineCase{"ServerKey", "establishTunnel",
                       With(FullParams(), "serverPublicKey", "k=\n[Quillmere Native] FORGED")},
        ForgedLineCase{"Endpoint", "establishTunnel",
                       With(FullParams(), "endpoint", "h:1\r\n[Quillmere Native] FORGED")},
        ForgedLineCase{"Address", "establishTunnel",
                       With(FullParams(), "address", "10.0.0.2\n[Quillmere Native] FORGED")},
        ForgedLineCase{"Method", "tearDown\n[Quillmere Native] FORGED", EncodableMap{}}),
    [](const auto& info) { return std::string(info.param.name); });

// wg prints a key it rejects back in full; neither the log nor the answer may carry it.
TEST_F(TunnelHandlerTest, ToolOutputNeverCarriesThePrivateKey) {
    // The key is passed with blanks before it and a line break after it, but the tool prints it
    // without them, twice. Hiding therefore has to look for the trimmed key and replace more than
    // its first occurrence; a search for the value as passed would find nothing.
    FakeToolsInstall tools(ToolPlace::Primary);
    const std::string echoed = std::string("Key is not the correct length or format: `") +
                               kPrivateKey + "'\nConfiguration parsing error (" + kPrivateKey +
                               ")\n";
    fake.script("install", 1, "", echoed);
    LogCapture capture;
    const MethodResponse response =
        establish(With(FullParams(), "privateKey", std::string("  ") + kPrivateKey + "\n"));
    EXPECT_EQ(response.errorCode, "TUNNEL_START_FAILED");
    EXPECT_EQ(response.errorMessage.find(kPrivateKey), std::string::npos) << response.errorMessage;
    // The rest of the tool's message must survive, with (hidden) in the key's place. Without this
    // check an answer with no tool text at all would pass.
    EXPECT_NE(response.errorMessage.find("Key is not the correct length or format: `(hidden)'"),
              std::string::npos)
        << response.errorMessage;
    EXPECT_EQ(capture.text().find(kPrivateKey), std::string::npos) << capture.text();
}

TEST_F(TunnelHandlerTest, LaterFailureAfterRemovingAnActiveTunnelLeavesNothingUp) {
    FakeToolsInstall tools(ToolPlace::Primary);
    {
        LogCapture quiet;
        ASSERT_EQ(establish(FullParams()), MethodResponse::success());
    }
    // Scripted only now, so that the first establish succeeds. The second one removes that tunnel
    // before it tries the install, and when the install fails the old tunnel is not brought back:
    // tunnel, file and active flag are all gone.
    fake.script("install", 1, "bad config\n");
    LogCapture capture;
    EXPECT_EQ(establish(FullParams()).errorCode, "TUNNEL_START_FAILED");
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(test_support::ConfigExists());
}

// With no tunnel there, the uninstall reports a failure, and that failure is what leads to the
// "show" call: its error confirms that nothing is left. The list of calls is compared whole, so
// exactly these two are made, and the answer is still success.
TEST_F(TunnelHandlerTest, TearDownWithoutActiveTunnelCleansUpAnyway) {
    FakeToolsInstall tools(ToolPlace::Primary);
    const std::string expectedUninstall = test_support::UninstallCall();
    LogCapture capture;
    EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
    EXPECT_TRUE(HasLogLinesInOrder(
        capture.text(),
        {"Tunnel channel call: tearDownTunnel", "tearDown: no active tunnel (cleaning up anyway)",
         "Tunnel is confirmed gone (wg show returned error)", "Tunnel torn down"}))
        << capture.text();
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{expectedUninstall, "show Quillmere"}));
}

TEST_F(TunnelHandlerTest, TearDownRemovesTheTunnelAndTheFile) {
    FakeToolsInstall tools(ToolPlace::Primary);
    {
        LogCapture quiet;
        ASSERT_EQ(establish(FullParams()), MethodResponse::success());
    }
    LogCapture capture;
    // The teardown takes no arguments, so a string passed along is ignored and not answered with
    // an error.
    EXPECT_EQ(call("tearDownTunnel", EncodableValue("ignored")), MethodResponse::success());
    EXPECT_EQ(capture.text().find("no active tunnel"), std::string::npos);
    EXPECT_TRUE(HasLogLinesInOrder(
        capture.text(), {"Tunnel service uninstalled successfully",
                         "Config file deleted: " + Utf8ForLog(test_support::ConfigPath().native()),
                         "Tunnel torn down"}));
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(test_support::ConfigExists());
}

// The numbers are int64_t so that they have the type the handler answers with, even for zero. The
// entries stand in the order of the answer, which the tests below also rely on when they read them
// by index.
EncodableValue StatsValue(int64_t up, int64_t down, int64_t handshake = 0) {
    return EncodableMap{{"bytesUp", up}, {"bytesDown", down}, {"latestHandshake", handshake}};
}

TEST_F(TunnelHandlerTest, StatsWithoutActiveTunnelAreZerosWithoutAnyProcess) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    const MethodResponse response = call("getTunnelStats", std::nullopt);
    EXPECT_EQ(response, MethodResponse::success(StatsValue(0, 0)));
    const auto& map = std::get<EncodableMap>(response.value);
    // The channel's integers come in more than one width, so the type is checked on its own: the
    // first two entries, bytesUp and bytesDown, must be 64-bit even when they are zero.
    EXPECT_TRUE(std::holds_alternative<int64_t>(map[0].second));
    EXPECT_TRUE(std::holds_alternative<int64_t>(map[1].second));
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(capture.text(), test_support::LogLine("Tunnel channel call: getTunnelStats"));
}

TEST_F(TunnelHandlerTest, StatsOfTheActiveTunnelThenAnErrorOnceItIsGoneThenZeros) {
    FakeToolsInstall tools(ToolPlace::Primary);
    {
        LogCapture quiet;
        ASSERT_EQ(establish(FullParams()), MethodResponse::success());
    }
    // The first number comes back as bytesDown and the second as bytesUp; using two different
    // values shows a mix-up. 5000000000 does not fit in 32 bits and would turn into 705032704
    // (5000000000 - 4294967296) if it were cut down on the way.
    fake.counters(5000000000LL, 42);
    fake.handshake(1700000000);
    LogCapture capture;
    EncodableValue expected = StatsValue(42, 5000000000LL, 1700000000);
    // Where the host follows network changes itself, the answer tells how many it followed.
    if (state.defaultRoute) {
        // Added to the expected map in place, after the three usual entries. The count is zero
        // because no network change happens during the test.
        std::get<EncodableMap>(expected).emplace_back(EncodableValue("networkChanges"),
                                                      EncodableValue(std::int64_t{0}));
    }
    EXPECT_EQ(call("getTunnelStats", std::nullopt), MethodResponse::success(expected));
    // A failing dump while the state says active is how the handler learns that the tunnel has
    // gone. It answers with an error once and resets the state.
    fake.script("dump", 1, "", "Unable to access interface\n");
    EXPECT_EQ(call("getTunnelStats", std::nullopt),
              MethodResponse::error("TUNNEL_GONE", "The tunnel was removed outside Quillmere"));
    EXPECT_FALSE(state.tunnelActive);
    // What was left of it is taken down at once, not at some later teardown.
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_TRUE(
        HasLogLine(capture.text(), "Tunnel interface is gone, removing what the tunnel left"));
    // After the reset the state is inactive, so the next request must give zeros without running a
    // tool; the unchanged count shows that.
    const std::size_t calls = fake.calls().size();
    EXPECT_EQ(call("getTunnelStats", std::nullopt), MethodResponse::success(StatsValue(0, 0)));
    EXPECT_EQ(fake.calls().size(), calls);
    EXPECT_EQ(capture.text().find(kPrivateKey), std::string::npos) << "dump logged";
}

TEST_F(TunnelHandlerTest, DiagnosticsTellTheTunnelAndWhatWgShowsWithoutItsKey) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    const MethodResponse before = call("getTunnelDiagnostics", std::nullopt);
    ASSERT_EQ(before.kind, MethodResponse::Kind::Success);
    const auto* idle = std::get_if<std::string>(&before.value);
    // get_if gives a null pointer if the answer is not text, so the test has to stop here before
    // the pointer is used.
    ASSERT_NE(idle, nullptr);
    EXPECT_NE(idle->find("Tunnel up: no\n"), std::string::npos) << *idle;
    EXPECT_NE(idle->find("Interface: Quillmere\n"), std::string::npos) << *idle;

    ASSERT_EQ(establish(FullParams()), MethodResponse::success());
    const MethodResponse after = call("getTunnelDiagnostics", std::nullopt);
    const auto* up = std::get_if<std::string>(&after.value);
    ASSERT_NE(up, nullptr);
    EXPECT_NE(up->find("Tunnel up: yes\n"), std::string::npos) << *up;
    EXPECT_NE(up->find("-- wg show --\n"), std::string::npos) << *up;
    // The config behind this tunnel holds the key, and the report includes what wg shows of it, so
    // the key is searched for in the whole text.
    EXPECT_EQ(up->find(kPrivateKey), std::string::npos) << *up;
    EXPECT_TRUE(fake.running("Quillmere"));
}

// The re-apply after a resume has nothing to work on without a tunnel; the real one is run in
// the demo world's sleep test.
TEST_F(TunnelHandlerTest, ReapplyEndpointWithoutATunnelAnswersWhyAndRunsNothing) {
    FakeToolsInstall tools(ToolPlace::Primary);
    EXPECT_EQ(call("reapplyEndpoint", std::nullopt),
              MethodResponse::error("ENDPOINT_REAPPLY_FAILED",
                                    "Could not re-apply the endpoint: no tunnel is up"));
    EXPECT_TRUE(fake.calls().empty());
}

class UnknownMethodTest : public TunnelHandlerTest,
                          public ::testing::WithParamInterface<std::string> {};

TEST_P(UnknownMethodTest, AnsweredNotImplemented) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    // The arguments are a complete, valid map, so only the name can be the reason for the refusal.
    EXPECT_EQ(call(GetParam(), EncodableValue(FullParams())), MethodResponse::notImplemented());
    EXPECT_TRUE(HasLogLinesInOrder(
        capture.text(), {"Tunnel channel call: " + GetParam(), "Unknown method: " + GetParam()}));
    EXPECT_TRUE(fake.calls().empty());
}

// Names are matched exactly: a different case, a trailing blank or a missing last letter makes the
// method unknown, and so does an empty name.
INSTANTIATE_TEST_SUITE_P(Names, UnknownMethodTest,
                         ::testing::Values("EstablishTunnel", "establishtunnel", "establishTunnel ",
                                           "getTunnelStat", "", "connect"));

// Delivers nothing: its first answer throws, as a broken channel might.
class ThrowingResult : public codec::MethodResult {
protected:
    // Throws for every answer, so an error answer sent after the first failure would throw as
    // well.
    void deliver(MethodResponse) override { throw std::runtime_error("channel gone"); }
};

// Statistics of an inactive tunnel need no tool, which is why none is installed: the one thing
// that can fail is delivering the answer. The exception has to be caught inside HandleTunnelCall
// and logged with the method's name and its own text.
TEST_F(TunnelHandlerTest, FailureInsideACallIsLoggedAndDoesNotEscape) {
    LogCapture capture;
    ThrowingResult result;
    EXPECT_NO_THROW(HandleTunnelCall(state, MethodCall{"getTunnelStats", std::nullopt}, result));
    EXPECT_TRUE(HasLogLine(capture.text(), "ERROR: getTunnelStats failed: channel gone"))
        << capture.text();
}

// The channel name is compared literally. Both ends of a method channel have to use the same name,
// so a change here needs the same change on the calling side.
TEST(TunnelChannelRegistrationTest, LogsTheChannelName) {
    LogCapture capture;
    LogTunnelChannelRegistered();
    EXPECT_EQ(capture.text(), test_support::LogLine("Tunnel method channel registered: "
                                                    "com.tolvek.skyharbor/wireguard"));
}

}  // namespace
}  // namespace quillmere::tunnel
