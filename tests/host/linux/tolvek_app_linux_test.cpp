// The real tolvek_app (Linux host, Qt engine, tunnel controller) with a scripted test app
// module, started as its own process under an X server and closed like a user would.
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xlib.h>

#include "x_close_request.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Each wait sleeps for at most 2400 rounds of 50 ms, which is 120 seconds, plus the time the
// checks themselves take.
constexpr int kPollRounds = 2400;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr char kTitle[] = "Quillmere";

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Position is in root window coordinates. Width and height are those of the window's inside,
// without its X border.
struct WindowGeometry {
    Window window;
    int x;
    int y;
    int width;
    int height;
};

// The viewable top-level window with the given name, if there is one.
std::optional<WindowGeometry> FindViewableWindow(Display* display, const char* name) {
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<WindowGeometry> found;
    // XQueryTree returns zero on failure, so there is no child list to walk or free.
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* windowName = nullptr;
        // A window without a name leaves windowName null and is skipped. When a name does come
        // back, Xlib allocated it and it must be freed below.
        if (!XFetchName(display, children[i], &windowName) || !windowName) {
            continue;
        }
        // The comparison has to be made before XFree, because it reads the buffer that Xlib owns.
        // Only an exact match counts, not a title that merely contains the name.
        const bool matches = std::string(windowName) == name;
        XFree(windowName);
        XWindowAttributes attributes{};
        // The name test comes first, so attributes are fetched only for a window with the right
        // title. IsViewable excludes windows that exist but are not mapped yet, which lets callers
        // poll until the window is really up.
        if (!matches || !XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        // The window's own origin (0, 0) is translated to the root, since the position in the
        // attributes is relative to the parent and leaves out the border.
        XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
        found = WindowGeometry{children[i], x, y, attributes.width, attributes.height};
    }
    if (children) {
        // The child list belongs to the caller after XQueryTree, and is null when the root has no
        // children.
        XFree(children);
    }
    return found;
}

// One run of tolvek_app with its standard streams in a log file.
class HostProcess {
public:
    // Starts the program at once. The child gets the environment as it is at this moment, so a
    // test must call setenv before it creates the object.
    HostProcess(const fs::path& folder, std::vector<std::string> arguments) {
        // The name holds the test process's pid, not the child's, so two objects alive at the same
        // time would share one log. Tests keep one at a time, and the destructor removes the file.
        _log = fs::path(testing::TempDir()) / ("tolvek_app_" + std::to_string(getpid()) + ".log");
        std::vector<std::string> args{(folder / "tolvek_app").string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            // argv points into the strings of args, so args must be complete before this loop and
            // outlive the posix_spawn call. The closing null pointer ends the list.
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, _log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The order matters: standard output is opened on the log first, then standard error
        // becomes a duplicate of it. Both share one file offset, so lines land in the order they
        // were written and neither stream overwrites the other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // posix_spawn takes the path as given, with no PATH search. On failure _started stays
        // false, and tests check it before they use the process.
        _started = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HostProcess() {
        // A child that was already waited for must not be signalled, because its pid may belong to
        // another process by now. A child still running, as after a failed assertion, is killed
        // and reaped here so that it doesn't outlive the test.
        if (_started && !_exited) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        fs::remove(_log);
    }

    bool started() const { return _started; }
    std::string log() const { return ReadText(_log); }

    // Polls the log until the text appears, the process ends or the rounds run out. The whole file
    // is read again each round, so text from before the call counts too.
    bool waitForLog(const std::string& text) {
        for (int round = 0; round < kPollRounds; ++round) {
            if (log().find(text) != std::string::npos) {
                return true;
            }
            if (exitedNow()) {
                // The child may have written the text and exited between the read above and the
                // exit check, so the finished log is searched once more.
                return log().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        return false;
    }

    // Gives up early when the process ends, so a crash at start doesn't cost the full two minutes.
    // A null result therefore means either exit or time-out, and callers print the log to tell
    // which.
    std::optional<WindowGeometry> waitForWindow(Display* display) {
        for (int round = 0; round < kPollRounds && !exitedNow(); ++round) {
            if (auto window = FindViewableWindow(display, kTitle)) {
                return window;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        return std::nullopt;
    }

    void signal(int number) const { kill(_pid, number); }

    // The exit code, or -1 when the process did not exit normally.
    int waitForExit() {
        // Blocks without a time limit. The status is kept, so a later call, or one after exitedNow
        // has reaped the child, returns the same result instead of waiting for a pid that is gone.
        if (!_exited) {
            waitpid(_pid, &_status, 0);
            _exited = true;
        }
        return WIFEXITED(_status) ? WEXITSTATUS(_status) : -1;
    }

private:
    bool exitedNow() {
        // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. That
        // success also reaps it, so _exited must be set along with _status.
        if (!_exited && waitpid(_pid, &_status, WNOHANG) == _pid) {
            _exited = true;
        }
        return _exited;
    }

    fs::path _log;
    pid_t _pid = 0;
    int _status = 0;
    bool _started = false;
    bool _exited = false;
};

class TolvekAppLinuxTest : public testing::Test {
protected:
    void SetUp() override {
        _fakeState = fs::path(testing::TempDir()) / ("fakewg_" + std::to_string(getpid()));
        fs::remove_all(_fakeState);
        fs::create_directories(_fakeState / "tunnels");
        // The stand-in tools keep their state only in a folder of ours alone.
        fs::permissions(_fakeState, fs::perms::owner_all);
        fs::permissions(_fakeState / "tunnels", fs::perms::owner_all);
        // These are set in the test process itself and reach tolvek_app by inheritance when
        // HostProcess spawns it.
        setenv("QUILLMERE_WG_TOOLS_DIR", QUILLMERE_FAKEWG_DIR, 1);
        setenv("QUILLMERE_FAKEWG_STATE", _fakeState.c_str(), 1);
        _display = XOpenDisplay(nullptr);
        // The suite runner gives every suite a private X server (scripts/private-xvfb.bash).
        ASSERT_NE(_display, nullptr) << "no X server: run under one (DISPLAY, XAUTHORITY)";
    }
    // Runs even when SetUp stopped at its assertion, hence the check of _display. The script and
    // result variables are cleared here, so a test that sets them doesn't change how the app
    // behaves in the next one.
    void TearDown() override {
        unsetenv("QUILLMERE_WG_TOOLS_DIR");
        unsetenv("QUILLMERE_FAKEWG_STATE");
        unsetenv("QUILLMERE_TEST_APP_SCRIPT");
        unsetenv("QUILLMERE_TEST_APP_RESULT");
        if (_display) {
            XCloseDisplay(_display);
        }
        fs::remove_all(_fakeState);
    }

    bool tunnelRunning() const { return fs::exists(_fakeState / "tunnels" / "Quillmere"); }
    void addRunningTunnel() const {
        std::ofstream(_fakeState / "tunnels" / "Quillmere") << "[Interface]\n";
    }

    Display* _display = nullptr;
    fs::path _fakeState;
};

// Where the tunnel controller keeps its configuration file on Linux.
std::vector<fs::path> ConfigFileCandidates() {
    // An empty TMPDIR counts as unset: both give /tmp/Quillmere/Quillmere.conf. The system path
    // stays in the list, since either may be in use.
    const char* tmp = std::getenv("TMPDIR");
    return {"/var/lib/Quillmere/Quillmere.conf",
            fs::path(tmp && *tmp ? tmp : "/tmp") / "Quillmere" / "Quillmere.conf"};
}

bool AnyConfigFileExists() {
    for (const fs::path& path : ConfigFileCandidates()) {
        if (fs::exists(path)) {
            return true;
        }
    }
    return false;
}

// The start-up checks run in the tunnel helper beside the first frame, in their order.
TEST_F(TolvekAppLinuxTest, StartupChecksRunThroughTheHelperAndClosingExitsZero) {
    // The leftover tunnel has to exist before the host starts, because the start-up check is what
    // should find and remove it.
    addRunningTunnel();
    HostProcess host(QUILLMERE_HOST_BUNDLE, {});
    ASSERT_TRUE(host.started());
    const auto window = host.waitForWindow(_display);
    ASSERT_TRUE(window.has_value()) << host.log();
    EXPECT_EQ(window->x, 10);
    EXPECT_EQ(window->y, 10);
    EXPECT_EQ(window->width, 1280);
    EXPECT_EQ(window->height, 720);

    // This is the last of the expected start-up lines, so the log read after it can be checked for
    // all the earlier ones.
    ASSERT_TRUE(host.waitForLog("[Quillmere Native] Tunnel service uninstalled successfully"))
        << host.log();
    const std::string log = host.log();
    const size_t appStarted = log.find("[TestApp] started with 0 arguments");
    const size_t registered = log.find(
        "[Quillmere Native] Tunnel method channel registered: com.tolvek.skyharbor/wireguard");
    const size_t found = log.find("[Quillmere Native] wireguard-tools found: ");
    const size_t orphan =
        log.find("[Quillmere Native] WARNING: Found orphaned Quillmere tunnel, cleaning up...");
    const size_t removed = log.find("[Quillmere Native] Tunnel service uninstalled successfully");
    ASSERT_NE(appStarted, std::string::npos) << log;
    ASSERT_NE(registered, std::string::npos) << log;
    ASSERT_NE(found, std::string::npos) << log;
    ASSERT_NE(orphan, std::string::npos) << log;
    ASSERT_NE(removed, std::string::npos) << log;
    // Offsets in the one log stand for time: a smaller offset was written earlier. This holds
    // because both streams append to the same file.
    EXPECT_LT(appStarted, registered);
    EXPECT_LT(registered, found);
    EXPECT_LT(found, orphan);
    EXPECT_LT(orphan, removed);
    EXPECT_FALSE(tunnelRunning());

    ASSERT_TRUE(requestWindowClose(_display, window->window));
    EXPECT_EQ(host.waitForExit(), 0) << host.log();
    EXPECT_EQ(host.log().find("Tearing down"), std::string::npos) << "no tunnel was active";
}

TEST_F(TolvekAppLinuxTest, ArgumentsReachTheAppModule) {
    // The empty argument sits in the middle, so dropping it would change the count and shift the
    // later indexes. The last one has a two-byte UTF-8 letter and must arrive as 7 bytes, with c3
    // bc in second and third place.
    HostProcess host(QUILLMERE_HOST_BUNDLE, {"a", "", "b", "Z\xc3\xbcrich"});
    ASSERT_TRUE(host.started());
    const auto window = host.waitForWindow(_display);
    ASSERT_TRUE(window.has_value()) << host.log();
    const std::string log = host.log();
    EXPECT_NE(log.find("[TestApp] started with 4 arguments\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[TestApp] argument 0: 61\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[TestApp] argument 1: (empty)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[TestApp] argument 2: 62\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[TestApp] argument 3: 5a c3 bc 72 69 63 68\n"), std::string::npos) << log;
    ASSERT_TRUE(requestWindowClose(_display, window->window));
    EXPECT_EQ(host.waitForExit(), 0);
}

TEST_F(TolvekAppLinuxTest, ClosingWhileConnectedTearsTheTunnelDownAndDeletesTheFile) {
    setenv("QUILLMERE_TEST_APP_SCRIPT", "establish", 1);
    HostProcess host(QUILLMERE_HOST_BUNDLE, {});
    ASSERT_TRUE(host.started());
    const auto window = host.waitForWindow(_display);
    ASSERT_TRUE(window.has_value()) << host.log();
    // Waits for any answer first and checks for success afterwards. An error answer thus fails at
    // once with its text in the log, rather than after the full polling time.
    ASSERT_TRUE(host.waitForLog("[TestApp] establishTunnel answered:")) << host.log();
    ASSERT_NE(host.log().find("[TestApp] establishTunnel answered: success"), std::string::npos)
        << host.log();
    ASSERT_TRUE(tunnelRunning());
    ASSERT_TRUE(AnyConfigFileExists());

    ASSERT_TRUE(requestWindowClose(_display, window->window));
    EXPECT_EQ(host.waitForExit(), 0) << host.log();
    const std::string log = host.log();
    const size_t teardown = log.find("[Quillmere Native] OnDestroy: Tearing down active tunnel\n");
    ASSERT_NE(teardown, std::string::npos) << log;
    // The search starts at the teardown line, so an uninstall message from before the close can't
    // satisfy it.
    EXPECT_NE(log.find("[Quillmere Native] Tunnel service uninstalled successfully", teardown),
              std::string::npos)
        << log;
    EXPECT_FALSE(tunnelRunning());
    EXPECT_FALSE(AnyConfigFileExists()) << "the configuration file must be deleted";
}

TEST_F(TolvekAppLinuxTest, TerminationSignalClosesLikeTheUserAndTearsTheTunnelDown) {
    // Each signal gets a fresh process. The host object dies at the end of the round, which
    // removes its log before the next round uses the same name.
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(number);
        setenv("QUILLMERE_TEST_APP_SCRIPT", "establish", 1);
        HostProcess host(QUILLMERE_HOST_BUNDLE, {});
        ASSERT_TRUE(host.started());
        ASSERT_TRUE(host.waitForLog("[TestApp] establishTunnel answered: success")) << host.log();
        ASSERT_TRUE(tunnelRunning());

        host.signal(number);
        // Exit code 0 shows that the signal was handled: death by the signal itself would give -1
        // from waitForExit.
        EXPECT_EQ(host.waitForExit(), 0) << host.log();
        EXPECT_NE(host.log().find("[Quillmere Native] OnDestroy: Tearing down active tunnel\n"),
                  std::string::npos)
            << host.log();
        EXPECT_FALSE(tunnelRunning());
        EXPECT_FALSE(AnyConfigFileExists());
    }
}

TEST_F(TolvekAppLinuxTest, MissingAppModuleGivesExitCodeOneWithoutAWindow) {
    const fs::path folder = fs::path(testing::TempDir()) / ("no_data_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Only the executable is copied, so the app module it would load is not beside it.
    fs::copy_file(fs::path(QUILLMERE_HOST_BUNDLE) / "tolvek_app", folder / "tolvek_app",
                  fs::copy_options::overwrite_existing);
    {
        // The inner scope ends the process before its folder is deleted below.
        HostProcess host(folder, {});
        ASSERT_TRUE(host.started());
        EXPECT_EQ(host.waitForExit(), 1) << host.log();
        EXPECT_EQ(host.log().find("[Quillmere Native] Tunnel method channel registered"),
                  std::string::npos);
    }
    EXPECT_FALSE(FindViewableWindow(_display, kTitle).has_value());
    fs::remove_all(folder);
}

TEST_F(TolvekAppLinuxTest, AppModuleThatRefusesToStartGivesExitCodeOne) {
    // The module returns 4 before it creates its label. The host is expected to exit with its own
    // code 1, not to pass the 4 on.
    setenv("QUILLMERE_TEST_APP_RESULT", "4", 1);
    HostProcess host(QUILLMERE_HOST_BUNDLE, {});
    ASSERT_TRUE(host.started());
    EXPECT_EQ(host.waitForExit(), 1) << host.log();
    EXPECT_EQ(host.log().find("[Quillmere Native] Tunnel method channel registered"),
              std::string::npos);
}

}  // namespace
