/*
 * Tests the functions that install, remove and look for the WireGuard tunnel directly, without the
 * method channel in front of them. A test writes a config through the real writer if it needs one,
 * sets how the fake tools should behave, and then checks the log, the recorded tool calls and
 * whether the tunnel is still running. Failures of an install are reported through a text the
 * caller passes in, while removal and the check after an install report through the log. Tool
 * names, verbs and messages come from the platform texts, so the same expectations hold on each
 * platform.
 */
#include "quillmere/tunnel/tunnel_service.h"

#include <gtest/gtest.h>

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/platform_texts.h"
#include "quillmere/tunnel/tunnel_config.h"
#include "support/config_file_helpers.h"
#include "support/fake_tools_install.h"
#include "support/fake_wg.h"
#include "support/fast_timings.h"
#include "support/log_capture.h"
#include "support/platform_expectations.h"

namespace quillmere::tunnel {
namespace {

using test_support::FakeToolsInstall;
using test_support::FakeWg;
using test_support::HasLogLine;
using test_support::HasLogLinesInOrder;
using test_support::LogCapture;
using test_support::ToolPlace;
using test_support::ToolSet;

// The short helpers from here on build the expected texts from the platform table, so no test has
// to spell out the name or verb of one platform.
const os::PlatformTexts& Texts() {
    return os::GetPlatformTexts();
}
std::string Tool() {
    return std::string(Texts().wireguardTool);
}
std::string InstallVerb() {
    return std::string(Texts().installVerb);
}
std::string UninstallVerb() {
    return std::string(Texts().uninstallVerb);
}

// Written as UTF-8 bytes, so the comparison does not depend on the encoding the compiler assumes
// for this source.
constexpr const char* kEmDash = " \xE2\x80\x94 ";

// Goes both into the written config and into InstallTunnelService, which is handed the key
// separately from the file's path.
constexpr const char* kSamplePrivateKey = "privateKey000000000000000000000000000000000=";

class TunnelServiceTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::RemoveConfig(); }
    void TearDown() override { test_support::RemoveConfig(); }

    // Uses a capture of its own to keep the writer's log lines out of the test's output. Tests
    // call it before they start their own capture. The values are given by position, so they
    // depend on the order of the fields in the config type.
    NativeString writeConfig() {
        LogCapture quiet;
        return WriteTunnelConfig({kSamplePrivateKey, "clientKey=",
                                  "serverKey0000000000000000000000000000000000=", "192.0.2.1:51820",
                                  "", "", "10.7.0.5/32"});
    }
    std::string configArgument() const { return test_support::ConfigPath().string(); }
    // Starts from a new state, as the program does at start-up: nothing is marked active and no
    // config path is known, so whatever is cleaned up must be found without the state's help.
    void removeOrphanedTunnel() {
        TunnelState state;
        state.timings = timings;
        RemoveOrphanedTunnel(state);
    }

    FakeWg fake;
    // A copy for each test, which may change single time-outs before it passes them on.
    TunnelTimings timings = test_support::FastTimings();
};

TEST_F(TunnelServiceTest, InstallRemovesNothingWhenAbsentThenInstallsAndChecksThePeer) {
    FakeToolsInstall tools(ToolPlace::Primary);
    const NativeString path = writeConfig();
    std::string failure;
    LogCapture capture;
    EXPECT_TRUE(InstallTunnelService(path, kSamplePrivateKey, failure, timings));
    const std::string& log = capture.text();
    EXPECT_TRUE(failure.empty());
    EXPECT_TRUE(fake.running("Quillmere"));
    // The tool was given the file as it is on disk, and the file is still there after the install.
    EXPECT_EQ(fake.installedConfig(), test_support::ReadConfig());
    // What is run before the install when no tunnel exists depends on the platform and comes from
    // the helper. The install and the "show" for the peer check follow it. As the lists are
    // compared whole, an extra or misplaced call fails the test.
    std::vector<std::string> expected = test_support::CleanupCallsWithoutTunnel();
    expected.insert(expected.end(), {"install " + configArgument(), "show Quillmere"});
    EXPECT_EQ(fake.calls(), expected);
    EXPECT_EQ(log.find("Cleaned up existing"), std::string::npos) << log;
    EXPECT_TRUE(HasLogLinesInOrder(log, {"Tunnel service installed successfully via " + Tool(),
                                         "=== wg show Quillmere (post-install) ===",
                                         "========================================",
                                         "SUCCESS: Peer configuration is active!"}))
        << log;
}

TEST_F(TunnelServiceTest, InstallCleansUpASameNamedTunnelFirst) {
    // The cleanup before an install runs only if a tunnel may be up, so a real interface of that
    // name is needed here. Where it cannot be created, the test is skipped and not failed.
    test_support::SystemTunnelInterface up;
    if (!up.present()) {
        GTEST_SKIP() << "cannot put up an interface named like the tunnel here (needs root)";
    }
    FakeToolsInstall tools(ToolPlace::Primary);
    // The fake must know the tunnel too, or its uninstall would report that there is none and the
    // cleanup line would not be logged.
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    const NativeString path = writeConfig();
    std::string failure;
    LogCapture capture;
    EXPECT_TRUE(InstallTunnelService(path, kSamplePrivateKey, failure, timings));
    const std::string& log = capture.text();
    EXPECT_TRUE(HasLogLinesInOrder(log, {"Cleaned up existing Quillmere tunnel service",
                                         "Tunnel service installed successfully via " + Tool()}))
        << log;
    EXPECT_EQ(fake.installedConfig(), test_support::ReadConfig());
}

// expectedFailure leaves out the tool and verb, which differ by platform; the test puts them in
// front.
struct InstallFailureCase {
    const char* name;
    int exitCode;
    std::string output;
    std::string expectedFailure;  // after the tool and verb
};

class InstallFailureTest : public TunnelServiceTest,
                           public ::testing::WithParamInterface<InstallFailureCase> {};

TEST_P(InstallFailureTest, FailureTextCarriesExitCodeAndOutput) {
    const InstallFailureCase& c = GetParam();
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.script("install", c.exitCode, c.output);
    const NativeString path = writeConfig();
    std::string failure;
    LogCapture capture;
    EXPECT_FALSE(InstallTunnelService(path, kSamplePrivateKey, failure, timings));
    // For the first case this gives the tool, its verb and " failed (exit code: 5)", then the dash
    // and "Access is denied." with its line break.
    const std::string expected = Tool() + " " + InstallVerb() + c.expectedFailure;
    EXPECT_EQ(failure, expected);
    // The failure goes back as the tool said it; its log line cannot carry control characters.
    EXPECT_TRUE(HasLogLine(capture.text(), "ERROR: " + EscapeForLog(expected))) << capture.text();
    EXPECT_EQ(capture.text().find('\x1b'), std::string::npos) << capture.text();
    // The hint belongs to a tool that could not be started; one that ran and failed must not give
    // it.
    EXPECT_EQ(capture.text().find("HINT"), std::string::npos);
    // The last call is the install itself, so no peer check is made after a failure.
    EXPECT_EQ(fake.calls().back(), "install " + configArgument());
}

// Without output the text ends after the exit code, with no dash left hanging. The escape
// sequences are in the expected text as real control characters, since only the log line has them
// escaped.
INSTANTIATE_TEST_SUITE_P(
    Failures, InstallFailureTest,
    ::testing::Values(
        InstallFailureCase{"WithOutput", 5, "Access is denied.\n",
                           std::string(" failed (exit code: 5)") + kEmDash + "Access is denied.\n"},
        InstallFailureCase{"WithoutOutput", 7, "", " failed (exit code: 7)"},
        InstallFailureCase{
            "OutputWithControlCharacters", 2, "Error: \x1b[31m10.0.0.1\x1b[0m\n",
            std::string(" failed (exit code: 2)") + kEmDash + "Error: \x1b[31m10.0.0.1\x1b[0m\n"},
        InstallFailureCase{"LargeCode", 255, "x",
                           std::string(" failed (exit code: 255)") + kEmDash + "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunnelServiceTest, InstallTimingOutIsTerminatedAndReported) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.hang("install", 60);
    // The stand-in prints before it hangs; under Wine on a busy machine its start alone can
    // take most of a second.
    timings.installTimeoutMs = 3000;
    const NativeString path = writeConfig();
    std::string failure;
    LogCapture capture;
    EXPECT_FALSE(InstallTunnelService(path, kSamplePrivateKey, failure, timings));
    // A run that is ended for taking too long gets the code -2, printed as an unsigned 32-bit
    // number: 4294967296 - 2 = 4294967294. What the tool printed before it was ended is kept and
    // added to the text.
    EXPECT_EQ(failure, Tool() + " " + InstallVerb() + " failed (exit code: 4294967294)" + kEmDash +
                           "hanging\n");
    EXPECT_TRUE(HasLogLine(capture.text(),
                           "WARNING: Process timed out after 3000ms \xE2\x80\x94 terminating"));
}

TEST_F(TunnelServiceTest, InstallWithoutTheToolFailsWithTheNotInstalledMessage) {
    FakeToolsInstall tools(ToolPlace::Nowhere);
    const NativeString path = writeConfig();
    std::string failure;
    LogCapture capture;
    EXPECT_FALSE(InstallTunnelService(path, kSamplePrivateKey, failure, timings));
    // The message stands alone, without tool, verb or exit code, because no process was started.
    EXPECT_EQ(failure, Texts().notInstalledMessage);
    EXPECT_TRUE(HasLogLine(capture.text(), "ERROR: " + std::string(Texts().notInstalledMessage)));
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(TunnelServiceTest, InstallThatCannotStartGivesTheHint) {
    FakeToolsInstall tools(ToolPlace::Primary);
    // A folder with the tool's name exists on disk but cannot be run as a program, which makes the
    // start fail while the lookup succeeds.
    tools.replaceWithFolder(Tool());
    const NativeString path = writeConfig();
    std::string failure;
    LogCapture capture;
    EXPECT_FALSE(InstallTunnelService(path, kSamplePrivateKey, failure, timings));
    // A process that could not be started gives -1, printed as 4294967295, one more than the code
    // for a time-out. There is no output and so no dash.
    EXPECT_EQ(failure, Tool() + " " + InstallVerb() + " failed (exit code: 4294967295)");
    // A folder where the tool should be counts as found; starting it is what fails.
    EXPECT_TRUE(HasLogLine(capture.text(), "Found " + Tool() + " at: " +
                                               Utf8ForLog((tools.folder() / Tool()).native())))
        << capture.text();
    EXPECT_TRUE(HasLogLine(capture.text(),
                           "HINT: Could not start " + Tool() +
                               ". Check that the path is correct and the app is running as " +
                               std::string(Texts().privilegeName) + "."))
        << capture.text();
}

struct CheckCase {
    const char* name;
    bool noPeers;
    int showExit;  // -1: the stand-in's own answer
    ToolSet set;
    std::string expectedLine;  // empty: no check lines at all
};

class CheckAfterInstallTest : public TunnelServiceTest,
                              public ::testing::WithParamInterface<CheckCase> {};

// The look at the peer after an install is for information only: whatever it finds, the install
// has succeeded and returns true.
TEST_P(CheckAfterInstallTest, OnlyLogsAndTheInstallStillSucceeds) {
    const CheckCase& c = GetParam();
    FakeToolsInstall tools(ToolPlace::Primary, c.set);
    if (c.noPeers) {
        fake.noPeers();
    }
    if (c.showExit >= 0) {
        fake.script("show", c.showExit, "");
    }
    const NativeString path = writeConfig();
    std::string failure;
    LogCapture capture;
    EXPECT_TRUE(InstallTunnelService(path, kSamplePrivateKey, failure, timings));
    const std::string& log = capture.text();
    // Without the show tool the check is left out altogether: no line mentions it, not even a
    // heading, and the install stays the last call.
    if (c.expectedLine.empty()) {
        EXPECT_EQ(log.find("wg show"), std::string::npos) << log;
        EXPECT_EQ(fake.calls().back(), "install " + configArgument());
    } else {
        EXPECT_TRUE(HasLogLine(log, c.expectedLine)) << log;
    }
}

// ShowPrintsNothing has exit code 0, yet it is reported like a failed check, since empty output
// tells nothing about the tunnel. Output that names no peer is a case of its own with a different
// warning.
INSTANTIATE_TEST_SUITE_P(
    Checks, CheckAfterInstallTest,
    ::testing::Values(
        CheckCase{"NoPeerShown", true, -1, ToolSet::Both,
                  "WARNING: wg show did not show peer info. The tunnel may still be initializing."},
        CheckCase{"ShowFails", false, 3, ToolSet::Both,
                  std::string("Note: wg show returned code 3") + kEmDash +
                      "tunnel may still be starting"},
        CheckCase{"ShowPrintsNothing", false, 0, ToolSet::Both,
                  std::string("Note: wg show returned code 0") + kEmDash +
                      "tunnel may still be starting"},
        CheckCase{"NoShowTool", false, -1, ToolSet::WireGuardOnly, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunnelServiceTest, UninstallOfARunningTunnel) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    LogCapture capture;
    UninstallTunnelService(timings);
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_TRUE(HasLogLine(capture.text(), "Tunnel service uninstalled successfully"));
    // One call is enough: a removal that succeeds is not followed by a "show" to confirm it.
    EXPECT_EQ(fake.calls().size(), 1u);
}

// The fake answers the removal of an unknown tunnel with code 1 and a message, whose line break
// appears in the log as a backslash and an n. As a failed removal may also mean that the tunnel is
// already gone, "show" is asked, and its error settles the matter.
TEST_F(TunnelServiceTest, UninstallWithoutTunnelLogsOutputAndConfirmation) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    UninstallTunnelService(timings);
    const std::string& log = capture.text();
    EXPECT_TRUE(HasLogLinesInOrder(log, {Tool() + " " + UninstallVerb() + " returned 1",
                                         "Output: Tunnel does not exist: Quillmere\\n",
                                         "Tunnel is confirmed gone (wg show returned error)"}))
        << log;
    EXPECT_EQ(fake.calls(),
              (std::vector<std::string>{test_support::UninstallCall(), "show Quillmere"}));
}

TEST_F(TunnelServiceTest, FailedUninstallWithTunnelStillRunningIsReported) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    // The removal is scripted to fail, so the fake tunnel stays up and "show" still finds it. That
    // turns the confirmation into a warning. The empty output also shows that no "Output: " line
    // is logged when there is nothing to print.
    fake.script(test_support::UninstallAction(), 9, "");
    LogCapture capture;
    UninstallTunnelService(timings);
    const std::string& log = capture.text();
    EXPECT_TRUE(HasLogLine(log, Tool() + " " + UninstallVerb() + " returned 9")) << log;
    EXPECT_EQ(log.find("Output: "), std::string::npos) << log;
    EXPECT_EQ(log.find("confirmed gone"), std::string::npos) << log;
    EXPECT_TRUE(HasLogLine(log, "WARNING: Tunnel is still running after the failed removal"));
}

// Removal has no failure to hand back to its caller, so the missing tool shows up as a warning in
// the log and nothing is run.
TEST_F(TunnelServiceTest, UninstallWithoutTheToolOnlyWarns) {
    FakeToolsInstall tools(ToolPlace::Nowhere);
    LogCapture capture;
    UninstallTunnelService(timings);
    EXPECT_TRUE(HasLogLine(capture.text(),
                           "WARNING: " + std::string(Texts().productName) + " is not installed"));
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(TunnelServiceTest, PresenceReportNamesThePath) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    ReportWireGuardPresence();
    const std::string& log = capture.text();
    const std::string path = Utf8ForLog((tools.folder() / Tool()).native());
    // Two lines carry the path: the lookup logs the tool it found, and the report then names the
    // product.
    EXPECT_TRUE(HasLogLinesInOrder(log, {"Found " + Tool() + " at: " + path,
                                         std::string(Texts().productName) + " found: " + path}))
        << log;
}

TEST_F(TunnelServiceTest, PresenceReportWarnsWhenAbsent) {
    FakeToolsInstall tools(ToolPlace::Nowhere);
    LogCapture capture;
    ReportWireGuardPresence();
    EXPECT_TRUE(
        HasLogLine(capture.text(), "WARNING: " + std::string(Texts().productName) +
                                       " not detected. VPN functionality will not work until it is "
                                       "installed."));
}

// The tunnel is up in the fake while the state knows nothing of it, as after a run that ended
// without tearing down.
TEST_F(TunnelServiceTest, OrphanedTunnelIsRemovedAtStartUp) {
    FakeToolsInstall tools(ToolPlace::Primary);
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    LogCapture capture;
    removeOrphanedTunnel();
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_TRUE(HasLogLinesInOrder(capture.text(),
                                   {"WARNING: Found orphaned Quillmere tunnel, cleaning up...",
                                    "Tunnel service uninstalled successfully"}));
}

// The crashed run's file holds its private key: it goes with the tunnel it served.
TEST_F(TunnelServiceTest, OrphanedTunnelsLeftOverConfigIsDeleted) {
    FakeToolsInstall tools(ToolPlace::Primary);
    // The new state has no config path, so the file must be found by its fixed location. It is
    // deleted after the uninstall, as the order of the log lines shows.
    const NativeString leftOver = writeConfig();
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    LogCapture capture;
    removeOrphanedTunnel();
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_TRUE(HasLogLinesInOrder(capture.text(),
                                   {"WARNING: Found orphaned Quillmere tunnel, cleaning up...",
                                    "Tunnel service uninstalled successfully",
                                    "Deleted left-over config: " + Utf8ForLog(leftOver)}))
        << capture.text();
}

// A block left by a run that ended while connected is lifted whether or not its tunnel is.
TEST_F(TunnelServiceTest, NoOrphanMeansOnlyTheCheckAndTheKillSwitchLift) {
    FakeToolsInstall tools(ToolPlace::Primary);
    LogCapture capture;
    removeOrphanedTunnel();
    // The search for an orphan takes one "show". The calls that lift a block follow it even though
    // no tunnel was found, and the helper supplies those for the platform.
    std::vector<std::string> expected{"show Quillmere"};
    for (const std::string& call : test_support::KillSwitchLiftCalls()) {
        expected.push_back(call);
    }
    EXPECT_EQ(fake.calls(), expected);
    EXPECT_EQ(capture.text().find("orphaned"), std::string::npos);
}

// Without the show tool there is no way to tell whether a tunnel is up, so a running one is left
// as it is. Nothing else is run or logged either.
TEST_F(TunnelServiceTest, NoShowToolMeansNoOrphanCheckAndNoLog) {
    FakeToolsInstall tools(ToolPlace::Primary, ToolSet::WireGuardOnly);
    fake.startTunnel("Quillmere", "[Interface]\r\n");
    LogCapture capture;
    removeOrphanedTunnel();
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(fake.running("Quillmere"));
}

// Each run has its own time-out; distinct values show which one a hanging run was given.
TEST_F(TunnelServiceTest, EachRunUsesItsOwnTimeOut) {
    // The cleanup before the install runs only when a tunnel may be up.
    test_support::SystemTunnelInterface up;
    if (!up.present()) {
        GTEST_SKIP() << "cannot put up an interface named like the tunnel here (needs root)";
    }
    FakeToolsInstall tools(ToolPlace::Primary);
    // A copy with a different value for each kind of run. The time-out warning names its length,
    // so a line with 1400ms, for example, would mean that a run had been given the orphan check's
    // limit.
    TunnelTimings distinct = timings;
    distinct.cleanupTimeoutMs = 900;
    distinct.installTimeoutMs = 1000;
    distinct.checkTimeoutMs = 1100;
    distinct.uninstallTimeoutMs = 1200;
    distinct.confirmTimeoutMs = 1300;
    distinct.orphanCheckTimeoutMs = 1400;
    // Removal by file or by name: both hang.
    fake.hang("uninstall", 30);
    fake.hang("delete", 30);
    {
        LogCapture capture;
        UninstallTunnelService(distinct);
        EXPECT_TRUE(HasLogLine(capture.text(),
                               "WARNING: Process timed out after 1200ms \xE2\x80\x94 terminating"))
            << capture.text();
    }
    const NativeString path = writeConfig();
    {
        // A new capture, so the warning of the uninstall above cannot be taken for the one
        // expected here.
        LogCapture capture;
        std::string failure;
        // The result is not looked at: what counts is that the removal before the install was
        // given the cleanup limit of 900 ms and not the 1200 ms of a plain uninstall.
        InstallTunnelService(path, kSamplePrivateKey, failure, distinct);
        EXPECT_TRUE(HasLogLine(capture.text(),
                               "WARNING: Process timed out after 900ms \xE2\x80\x94 terminating"))
            << capture.text();
    }
}

// Builds the state by hand, in the way a successful establish leaves it: config path set, tunnel
// installed, active flag on. The text passed to TearDownOnExit is logged first and tells which
// exit path started the teardown.
TEST_F(TunnelServiceTest, TearDownOnExitWithActiveTunnel) {
    FakeToolsInstall tools(ToolPlace::Primary);
    TunnelState state;
    state.timings = timings;
    state.configFilePath = writeConfig();
    {
        std::string failure;
        LogCapture quiet;
        ASSERT_TRUE(
            InstallTunnelService(state.configFilePath, kSamplePrivateKey, failure, timings));
    }
    state.tunnelActive = true;
    LogCapture capture;
    TearDownOnExit(state, "OnDestroy: Tearing down active tunnel");
    EXPECT_TRUE(HasLogLinesInOrder(
        capture.text(),
        {"OnDestroy: Tearing down active tunnel", "Tunnel service uninstalled successfully",
         "Config file deleted: " + Utf8ForLog(test_support::ConfigPath().native())}))
        << capture.text();
    // Flag and path are both cleared, so a second exit path calling this with the same state would
    // find nothing to do.
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_TRUE(state.configFilePath.empty());
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(test_support::ConfigExists());
}

// The active flag alone decides. The state has a config path and the file exists, but with the
// flag off nothing is logged, run or deleted. This differs from the tearDownTunnel call, which
// cleans up even when no tunnel is active.
TEST_F(TunnelServiceTest, TearDownOnExitWithoutActiveTunnelDoesNothing) {
    FakeToolsInstall tools(ToolPlace::Primary);
    TunnelState state;
    state.configFilePath = writeConfig();
    LogCapture capture;
    TearDownOnExit(state, "Destructor: cleaning up active tunnel");
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(test_support::ConfigExists());
}

}  // namespace
}  // namespace quillmere::tunnel
