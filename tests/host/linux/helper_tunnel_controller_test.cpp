// The host's side of the tunnel helper, with the real helper program started directly (as
// root starts it) and the stand-in WireGuard tools.
#include "helper_tunnel_controller.h"
#include "helper_launch.h"
#include "helper_lock.h"

#include <quillmere/tunnel/tunnel_service.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json_values.h"
#include "support/config_file_helpers.h"
#include "support/fake_tools_install.h"
#include "support/fake_wg.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace quillmere::host {
namespace {

using codec::EncodableMap;
using codec::EncodableValue;
using codec::MethodCall;
using codec::MethodResponse;
using tunnel::test_support::FakeToolsInstall;
using tunnel::test_support::FakeWg;
using tunnel::test_support::HasLogLine;
using tunnel::test_support::LogCapture;
using tunnel::test_support::ToolPlace;

// A complete, valid call: tests that need a tunnel up start from this one. The private key is the
// same text that CallsGoThroughTheHelperAndItsLogReachesOurs searches the log for, so the two have
// to change together; otherwise that search finds nothing whatever is logged.
MethodCall Establish() {
    EncodableMap arguments;
    // The list's type is spelled out because the element type of nested braces cannot be deduced
    // in a range-based for.
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"privateKey", "hElPeRpRiVaTe000000000000000000000000000000="},
             {"publicKey", "client="},
             {"serverPublicKey", "server0000000000000000000000000000000000000="},
             {"endpoint", "192.0.2.1:51820"},
             {"allowedIps", "10.0.0.0/8"},
             {"dns", "9.9.9.9"},
             {"address", "10.7.0.5/32"}}) {
        arguments.emplace_back(EncodableValue(std::string(key)),
                               EncodableValue(std::string(value)));
    }
    return {"establishTunnel", EncodableValue(std::move(arguments))};
}

// No arguments at all (nullopt), not an empty map.
MethodCall Stats() {
    return {"getTunnelStats", std::nullopt};
}

// The launch root gets: the helper's path alone, without pkexec and without an environment of its
// own. The helper therefore sees what the test has set in its environment, which
// ACallerThroughPkexecCannotChooseTools relies on.
HelperProcess::Launch DirectLaunch() {
    return HelperLaunch(QUILLMERE_TUNNEL_HELPER_PATH, true);
}

// The helper's pid: our child process running it (forked from the controller's thread).
pid_t HelperPid() {
    namespace fs = std::filesystem;
    // Reads each process's stat line and takes the first that has both the helper's name and this
    // process as its parent. Callers have one helper started at that point, so the first match is
    // the one they mean.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; entries such as "self" or "meminfo" are passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process may end between the listing and this open. The line then stays empty, no
        // parenthesis is found in it, and the entry is skipped.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        const std::size_t close = line.rfind(')');
        // The kernel keeps 15 characters of a program's name, so quillmere-tunnel-helper shows as
        // quillmere-tunne. The last parenthesis is the one searched for, because the name itself
        // may contain spaces or parentheses.
        if (close == std::string::npos || line.find("(quillmere-tunne") == std::string::npos) {
            continue;
        }
        // Two characters on from the parenthesis is the state: "4242 (quillmere-tunne) S 4100 ..."
        // leaves "S 4100 ...", so the state reads S and the parent 4100. The state is read only to
        // get to the parent.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        // Leaves out helpers that another test process or an installed client has running on the
        // same machine.
        if (parent == getpid()) {
            return std::stoi(name);
        }
    }
    return -1;
}

class HelperTunnelControllerTest : public ::testing::Test {
protected:
    void SetUp() override { tunnel::test_support::RemoveConfig(); }
    void TearDown() override { tunnel::test_support::RemoveConfig(); }

    FakeWg fake;
    FakeToolsInstall tools{ToolPlace::Primary};
};

TEST_F(HelperTunnelControllerTest, CallsGoThroughTheHelperAndItsLogReachesOurs) {
    LogCapture capture;
    {
        // The block ends the controller, and its helper with it, before the log is read, so the
        // log is complete by then.
        HelperTunnelController controller(DirectLaunch());
        EXPECT_EQ(controller.forward(Establish()).kind, MethodResponse::Kind::Success);
        EXPECT_TRUE(fake.running("Quillmere"));
        EXPECT_TRUE(controller.tunnelActive());
        // Received first, then sent: 300 has to come back as bytesDown and 700 as bytesUp. The two
        // differ so that a swap would show.
        fake.counters(300, 700);
        const MethodResponse stats = controller.forward(Stats());
        ASSERT_EQ(stats.kind, MethodResponse::Kind::Success);
        EXPECT_EQ(stats.value.find("bytesUp")->variant(), EncodableValue(700).variant());
        EXPECT_EQ(stats.value.find("bytesDown")->variant(), EncodableValue(300).variant());
        // Method names are matched by case: this one differs from the real name only in its first
        // letter and is unknown to the helper.
        EXPECT_EQ(controller.forward({"EstablishTunnel", std::nullopt}).kind,
                  MethodResponse::Kind::NotImplemented);
        // A known method without its arguments gets an error of its own, not NotImplemented.
        const MethodResponse invalid = controller.forward({"establishTunnel", std::nullopt});
        EXPECT_EQ(invalid.errorCode, "INVALID_ARGUMENTS");
        controller.tearDownOnExit(tunnel::kOnDestroyTeardownText);
        EXPECT_FALSE(fake.running("Quillmere"));
        EXPECT_FALSE(controller.tunnelActive());
    }
    const std::string& log = capture.text();
    EXPECT_TRUE(HasLogLine(log, "Tunnel established successfully via WireGuard CLI")) << log;
    EXPECT_TRUE(HasLogLine(log, "OnDestroy: Tearing down active tunnel")) << log;
    EXPECT_EQ(log.find("hElPeRpRiVaTe000000000000000000000000000000="), std::string::npos)
        << "private key logged";
}

TEST_F(HelperTunnelControllerTest, ClosingThePipeTearsTheTunnelDownAndDeletesTheFile) {
    LogCapture capture;
    {
        // No teardown is asked for here; the end of the controller is all that the helper gets to
        // go by.
        HelperTunnelController controller(DirectLaunch());
        ASSERT_EQ(controller.forward(Establish()).kind, MethodResponse::Kind::Success);
        // Checked while the tunnel is up, so that the file's absence afterwards proves a deletion.
        EXPECT_TRUE(tunnel::test_support::ConfigExists());
    }
    // Nothing waits here: the controller's destructor has to return only after the helper has
    // finished its teardown.
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(tunnel::test_support::ConfigExists());
    EXPECT_TRUE(HasLogLine(capture.text(), "Helper: ending, tearing down active tunnel"))
        << capture.text();
}

TEST_F(HelperTunnelControllerTest, AKilledHelperIsReportedAndTheNextCallStartsAFreshOne) {
    LogCapture capture;
    HelperTunnelController controller(DirectLaunch());
    ASSERT_EQ(controller.forward(Establish()).kind, MethodResponse::Kind::Success);
    const pid_t helper = HelperPid();
    // kill() with -1 would signal every process it may reach, so a helper that was not found ends
    // the test here.
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, SIGKILL), 0);

    // The call that meets the dead helper is answered with the loss, and is not quietly repeated
    // with a new one: the tunnel still standing below shows that no new helper has cleaned up yet.
    const MethodResponse lost = controller.forward(Stats());
    EXPECT_EQ(lost.errorCode, "HELPER_UNAVAILABLE");
    EXPECT_EQ(lost.errorMessage, "The tunnel helper stopped: killed by signal 9");
    EXPECT_TRUE(fake.running("Quillmere")) << "a killed helper cannot tear down";

    // The next call starts a new helper, which first removes what the old one left.
    const MethodResponse stats = controller.forward(Stats());
    // Success although no tunnel is up any more: the fresh helper has removed the old one and can
    // still answer.
    EXPECT_EQ(stats.kind, MethodResponse::Kind::Success);
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_TRUE(
        HasLogLine(capture.text(), "WARNING: Found orphaned Quillmere tunnel, cleaning up..."))
        << capture.text();
}

// One way for a start to fail. The name becomes the end of the test's name, so it may hold only
// letters, digits and underscores. The message is the whole text, expected both in the answer and,
// after "ERROR: ", in the log.
struct StartFailureCase {
    const char* name;
    HelperProcess::Launch launch;
    // Whether the test takes the helper's lock itself first, playing the other client.
    bool holdLock;
    std::string message;
};

class HelperStartFailureTest : public HelperTunnelControllerTest,
                               public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(HelperStartFailureTest, EveryCallIsAnsweredWithTheReason) {
    // Declared before the controller, so a lock taken here is held through both calls and until
    // the controller is gone.
    helper::HelperLock other;
    std::string ignored;
    if (GetParam().holdLock) {
        ASSERT_TRUE(other.acquire(ignored));
    }
    LogCapture capture;
    HelperTunnelController controller(GetParam().launch);
    // Two calls, because a failed start must not pass for a running helper: the second has to get
    // the same reason as the first.
    for (const MethodCall& call : {Establish(), Stats()}) {
        const MethodResponse answer = controller.forward(call);
        EXPECT_EQ(answer.errorCode, "HELPER_UNAVAILABLE");
        EXPECT_EQ(answer.errorMessage, GetParam().message);
    }
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(tunnel::test_support::ConfigExists());
    EXPECT_TRUE(HasLogLine(capture.text(), "ERROR: " + GetParam().message)) << capture.text();
}

// A launch is the command, its environment and whether it goes through pkexec. Only the last case
// sets that flag by hand: it is what lets exit code 127 be read as a refusal by polkit. A missing
// program is told by the system's error text instead.
INSTANTIATE_TEST_SUITE_P(
    Starts, HelperStartFailureTest,
    ::testing::Values(
        StartFailureCase{"Missing",
                         {{"/nonexistent/quillmere-tunnel-helper"}, std::nullopt, false},
                         false,
                         "The tunnel helper could not be started: "
                         "/nonexistent/quillmere-tunnel-helper: No such file or directory"},
        StartFailureCase{"AnotherClientHoldsTheTunnel",
                         HelperLaunch(QUILLMERE_TUNNEL_HELPER_PATH, true), true,
                         "The tunnel helper could not be started: another Quillmere client is "
                         "managing the tunnel"},
        StartFailureCase{"RefusedArguments",
                         {{QUILLMERE_TUNNEL_HELPER_PATH, "--tools=/tmp"}, std::nullopt, false},
                         false,
                         "The tunnel helper could not be started: it takes no arguments (got "
                         "\"--tools=/tmp\")"},
        // pkexec's own answer when polkit says no, played by a program that exits 127.
        StartFailureCase{"PolkitRefuses",
                         {{"/bin/sh", "-c", "exit 127"}, std::nullopt, true},
                         false,
                         "The tunnel helper could not be started: polkit did not authorize it "
                         "(pkexec exit code 127)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the helper program itself --------------------------------------------------------------

TEST_F(HelperTunnelControllerTest, ATerminationSignalEndsTheHelperWithTheTeardown) {
    LogCapture capture;
    // Used without a controller, so failures arrive bare: "exit code 0", without "The tunnel
    // helper stopped: " before it.
    HelperProcess helper;
    std::string failure;
    ASSERT_TRUE(helper.start(DirectLaunch(), failure)) << failure;
    const auto answer = helper.exchange(helper::CallToJson(Establish()).dump(), failure);
    ASSERT_EQ(answer, std::optional<std::string>(R"({"ok":null})")) << failure;
    ASSERT_EQ(::kill(HelperPid(), SIGTERM), 0);
    EXPECT_FALSE(helper.exchange(helper::CallToJson(Stats()).dump(), failure).has_value());
    // An exit code rather than "killed by signal 15": the helper catches SIGTERM and leaves by its
    // ordinary end, teardown included.
    EXPECT_EQ(failure, "exit code 0");
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(tunnel::test_support::ConfigExists());
    EXPECT_TRUE(HasLogLine(capture.text(), "Helper: ending, tearing down active tunnel"))
        << capture.text();
}

// A caller through pkexec (PKEXEC_UID set) cannot bring its own tools or arguments.
TEST_F(HelperTunnelControllerTest, ACallerThroughPkexecCannotChooseTools) {
    // Set before the start, as the helper gets its environment from this process.
    tunnel::test_support::ScopedEnv pkexec("PKEXEC_UID", "1000");
    LogCapture capture;
    HelperProcess helper;
    std::string failure;
    // The start itself fails, with the helper's own words as the reason; no call has to be sent to
    // find out.
    EXPECT_FALSE(helper.start(DirectLaunch(), failure));
    EXPECT_EQ(failure,
              "QUILLMERE_WG_TOOLS_DIR is set, and a caller through pkexec may not choose tools");
    EXPECT_TRUE(HasLogLine(capture.text(),
                           "Tunnel helper refused to start: QUILLMERE_WG_TOOLS_DIR is set, and a "
                           "caller through pkexec may not choose tools"))
        << capture.text();
    // The refusal comes before any tool is run, even for the search for an orphaned tunnel.
    EXPECT_TRUE(fake.calls().empty());
}

TEST(HelperLaunchTest, RootStartsTheHelperDirectlyAndAUserThroughPkexecWithAFixedEnvironment) {
    const auto root = HelperLaunch("/usr/libexec/quillmere/quillmere-tunnel-helper", true);
    EXPECT_EQ(root.command,
              std::vector<std::string>{"/usr/libexec/quillmere/quillmere-tunnel-helper"});
    EXPECT_FALSE(root.environment.has_value());
    EXPECT_FALSE(root.throughPkexec);

    const auto user = HelperLaunch("/usr/libexec/quillmere/quillmere-tunnel-helper", false);
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    EXPECT_EQ(user.command,
              (std::vector<std::string>{"/usr/bin/pkexec",
                                        "/usr/libexec/quillmere/quillmere-tunnel-helper"}));
    ASSERT_TRUE(user.environment.has_value());
    // PATH is the whole environment: nothing the user has set, such as QUILLMERE_WG_TOOLS_DIR, is
    // passed on.
    EXPECT_EQ(*user.environment, std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    EXPECT_TRUE(user.throughPkexec);
}

TEST(HelperPathTest, AnAbsoluteOverrideThenBesideTheProgramThenTheInstalledPath) {
    const std::string installed = "/usr/libexec/quillmere/quillmere-tunnel-helper";
    // The path up to its last slash: /b/bin/quillmere-tunnel-helper gives /b/bin.
    const std::string buildFolder =
        std::string(QUILLMERE_TUNNEL_HELPER_PATH)
            .substr(0, std::string(QUILLMERE_TUNNEL_HELPER_PATH).rfind('/'));
    // The arguments are the override, the program's own folder and the installed path, tried in
    // that order. The built helper is accepted only if it is root's and its folders are too, so
    // this test needs a build folder that only root can change.
    EXPECT_EQ(HelperPath(QUILLMERE_TUNNEL_HELPER_PATH, "", installed),
              QUILLMERE_TUNNEL_HELPER_PATH);
    // A relative override is passed over, not resolved, and the search goes on beside the program.
    EXPECT_EQ(HelperPath("relative/h", buildFolder, installed), QUILLMERE_TUNNEL_HELPER_PATH);
    EXPECT_EQ(HelperPath(nullptr, buildFolder, installed), QUILLMERE_TUNNEL_HELPER_PATH);
    // A folder without a helper in it, or no folder at all, leaves the installed path, which is
    // returned here without having to exist.
    EXPECT_EQ(HelperPath(nullptr, "/nonexistent", installed), installed);
    EXPECT_EQ(HelperPath(nullptr, "", installed), installed);
}

// A copy of the helper in a folder of its own, made with this mode and owner.
class HelperCopy {
public:
    // The owner is given to the file only; the folder stays with whoever runs the test, which has
    // to be root for the change of owner to work. The modes are set by chmod because creation
    // would apply the umask, and 0777 could lose its write bits for others.
    HelperCopy(const std::string& below, mode_t folderMode, uid_t owner) {
        std::string pattern = below + "/helper-copy-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so the pattern is the folder's name
        // afterwards.
        _folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        // The name has to be the helper's own, or the search beside the program would not find the
        // copy.
        _path = _folder + "/" + kHelperFileName;
        std::filesystem::copy_file(QUILLMERE_TUNNEL_HELPER_PATH, _path);
        ::chmod(_path.c_str(), 0755);
        ::chown(_path.c_str(), owner, owner);
        ::chmod(_folder.c_str(), folderMode);
    }
    ~HelperCopy() { std::filesystem::remove_all(_folder); }
    // A second object with the same folder would delete it under the first.
    HelperCopy(const HelperCopy&) = delete;
    HelperCopy& operator=(const HelperCopy&) = delete;
    const std::string& folder() const { return _folder; }
    const std::string& path() const { return _path; }

private:
    std::string _folder;
    std::string _path;
};

// The helper runs as root: one that a user could have put there or changed is not started,
// however it is named; the installed one is.
TEST(HelperPathTest, OnlyAHelperOfRootsInFoldersOnlyRootChangesIsTaken) {
    const std::string installed = "/usr/libexec/quillmere/quillmere-tunnel-helper";
    const std::string buildFolder =
        std::string(QUILLMERE_TUNNEL_HELPER_PATH)
            .substr(0, std::string(QUILLMERE_TUNNEL_HELPER_PATH).rfind('/'));
    // Stands for any user but root; no such account has to exist.
    const uid_t someUser = 65534;
    struct Case {
        const char* name;
        std::string below;
        mode_t folderMode;
        uid_t owner;
        bool taken;
    };
    // Each refused case differs from the first in one thing only: the folder's mode, what lies
    // above it, or the file's owner. The one below /tmp has a good folder and file of its own, so
    // the folders further up have to be checked as well.
    const Case cases[] = {
        {"root's, in root's folders", buildFolder, 0755, 0, true},
        {"root's, in a folder others may write to", buildFolder, 0777, 0, false},
        {"root's, below the shared temporary folder", "/tmp", 0755, 0, false},
        {"another user's, in root's folders", buildFolder, 0755, someUser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperCopy copy(c.below, c.folderMode, c.owner);
        ASSERT_FALSE(copy.folder().empty());
        // A new capture each round, so a line logged for an earlier copy cannot count for this
        // one.
        LogCapture capture;
        // The same copy is offered twice, as the override and then as the one beside the program:
        // neither way of naming it may get round the check.
        EXPECT_EQ(HelperPath(copy.path().c_str(), "", installed),
                  c.taken ? copy.path() : installed);
        EXPECT_EQ(HelperPath(nullptr, copy.folder(), installed), c.taken ? copy.path() : installed);
        // The line has to be there for a refused copy and absent for an accepted one.
        EXPECT_EQ(HasLogLine(capture.text(), "Tunnel helper " + copy.path() +
                                                 " is ignored: it is not a program of root's "
                                                 "in folders only root can change"),
                  !c.taken)
            << capture.text();
    }
}

}  // namespace
}  // namespace quillmere::host
