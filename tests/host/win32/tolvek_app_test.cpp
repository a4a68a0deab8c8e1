// The real tolvek_app.exe (entry routine, window, resources, tunnel controller) over the test
// engine and the scripted test app module, started as its own process and driven from here.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "win32_window.h"

namespace {

using quillmere::host::Win32Window;

// findWindow compares this with the whole window title, so a changed title makes every wait for
// the window end in nullptr, not just the title check in the startup test.
constexpr wchar_t kTitle[] = L"Quillmere";
constexpr wchar_t kWireGuardFolder[] = L"C:\\Program Files\\WireGuard";
// 2400 rounds of 50 ms give waitForVisibleWindow and waitForLog about 120 seconds before they give
// up. waitForExit doesn't use this bound.
constexpr int kPollRounds = 2400;
constexpr DWORD kPollMs = 50;

// Gives an empty string when the file can't be opened, so a missing file and an empty one look the
// same to the caller. The write share flag is needed because the log is read while HostProcess
// still holds its writing handle; without it the open would fail with a sharing violation.
std::string ReadTextFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count has to end the loop
    // as well as a failure.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    CloseHandle(file);
    return text;
}

// Also true for a folder; any failure to read the attributes counts as absent.
bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring ProgramDataConfigPath() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder);
    return std::wstring(folder) + L"\\Quillmere\\Quillmere.conf";
}

// Position of a line that contains `text`, searching from `from`; npos when absent.
size_t Find(const std::string& log, const std::string& text, size_t from = 0) {
    // A `from` of npos gives npos again, so a search that starts at the result of a failed one
    // also fails and doesn't start over at the beginning.
    return log.find(text, from);
}

// The stand-in WireGuard tools at their usual place in the prefix, with their own state.
class FakeWireGuard {
public:
    // Has to run before the host starts, because the host gets its copy of the environment, with
    // the state folder in it, when its process is created.
    FakeWireGuard() {
        CreateDirectoryW(kWireGuardFolder, nullptr);
        for (const wchar_t* tool : {L"wireguard.exe", L"wg.exe"}) {
            const std::wstring source = std::wstring(QUILLMERE_FAKEWG_WINDOWS_DIR) + L"\\" + tool;
            const std::wstring target = std::wstring(kWireGuardFolder) + L"\\" + tool;
            CopyFileW(source.c_str(), target.c_str(), FALSE);
        }
        _state = ExecutableFolder() + L"\\fakewg_state";
        // A test run that was cut short never reached the destructor; its leftover tunnel file
        // would make tunnelRunning() true from the start.
        RemoveState();
        CreateDirectoryW(_state.c_str(), nullptr);
        CreateDirectoryW((_state + L"\\tunnels").c_str(), nullptr);
        SetEnvironmentVariableW(L"QUILLMERE_FAKEWG_STATE", _state.c_str());
    }
    ~FakeWireGuard() {
        SetEnvironmentVariableW(L"QUILLMERE_FAKEWG_STATE", nullptr);
        for (const wchar_t* tool : {L"wireguard.exe", L"wg.exe"}) {
            DeleteFileW((std::wstring(kWireGuardFolder) + L"\\" + tool).c_str());
        }
        // RemoveDirectoryW only removes an empty folder, so the tools go first, and a folder that
        // holds anything else stays.
        RemoveDirectoryW(kWireGuardFolder);
        RemoveState();
    }

    // A tunnel of the system's name "running" from an earlier run.
    void addRunningTunnel() {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a host started afterwards can look for it.
        std::ofstream((_state + L"\\tunnels\\Quillmere").c_str()) << "[Interface]\n";
    }
    bool tunnelRunning() const { return FileExists(_state + L"\\tunnels\\Quillmere"); }
    std::string calls() const { return ReadTextFile(_state + L"\\calls.log"); }

private:
    // Deletes from the inside out, since each folder must be empty before it can go. Entries that
    // don't exist are simply passed over, which lets the constructor call this on a first run.
    void RemoveState() {
        DeleteFileW((_state + L"\\tunnels\\Quillmere").c_str());
        RemoveDirectoryW((_state + L"\\tunnels").c_str());
        for (const wchar_t* file : {L"calls.log", L"installed.conf"}) {
            DeleteFileW((_state + L"\\" + file).c_str());
        }
        RemoveDirectoryW(_state.c_str());
    }

    std::wstring _state;
};

// One run of tolvek_app.exe with its standard streams in a log file.
class HostProcess {
public:
    // Every run uses the same log path and CREATE_ALWAYS empties it, so only one HostProcess may
    // exist at a time. The log handle is made inheritable and the child is created with handle
    // inheritance on; both are needed for its output to arrive.
    HostProcess(const std::wstring& folder, const std::wstring& arguments) {
        _logPath = ExecutableFolder() + L"\\tolvek_app_test.log";
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        _log = CreateFileW(_logPath.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
        const std::wstring exe = folder + L"\\tolvek_app.exe";
        // The program path is quoted because it may contain spaces. The arguments are appended as
        // they stand, so the caller does any quoting: `a ""` passes two arguments, the second one
        // empty. The string isn't const because CreateProcessW may write to its buffer.
        std::wstring commandLine =
            L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" ") + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        // Both streams share one handle and so one file position: lines land in the order they are
        // written, which the order checks on the log rely on.
        startup.hStdOutput = _log;
        startup.hStdError = _log;
        // The null environment hands the child this process's variables as they are now, so the
        // QUILLMERE_ variables must be set before a HostProcess is constructed.
        _started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, folder.c_str(), &startup, &_process);
    }
    // Ends a host that is still running, as after a failed ASSERT. TerminateProcess only starts
    // the ending, so the wait follows; after it the executable is no longer in use and the caller
    // can delete files the host had open.
    ~HostProcess() {
        if (_started) {
            if (WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(_process.hProcess, 99);
                WaitForSingleObject(_process.hProcess, INFINITE);
            }
            CloseHandle(_process.hThread);
            CloseHandle(_process.hProcess);
        }
        CloseHandle(_log);
    }

    bool started() const { return _started; }
    // The C runtime writes text-mode line ends; compare with plain ones.
    std::string log() const {
        std::string text = ReadTextFile(_logPath);
        std::erase(text, '\r');
        return text;
    }

    // The process's visible top-level window, once it shows.
    HWND waitForVisibleWindow() const {
        // The wait on the process handle doubles as the pause between rounds, so a host that ends
        // early is noticed at once. The result is nullptr both then and when the rounds run out;
        // callers print the log to tell which.
        for (int round = 0; round < kPollRounds; ++round) {
            HWND window = findWindow();
            if (window && IsWindowVisible(window)) {
                return window;
            }
            if (WaitForSingleObject(_process.hProcess, kPollMs) == WAIT_OBJECT_0) {
                return nullptr;
            }
        }
        return nullptr;
    }

    bool waitForLog(const std::string& text) const {
        for (int round = 0; round < kPollRounds; ++round) {
            if (log().find(text) != std::string::npos) {
                return true;
            }
            if (WaitForSingleObject(_process.hProcess, kPollMs) == WAIT_OBJECT_0) {
                // The text may have been written between the last look and the end of the process,
                // so the finished log is read once more.
                return log().find(text) != std::string::npos;
            }
        }
        return false;
    }

    // Waits without a limit: the host must already have been told to close, or be set up to end by
    // itself.
    DWORD waitForExit() const {
        WaitForSingleObject(_process.hProcess, INFINITE);
        // Stays in place if the exit code can't be read, and matches none of the codes the tests
        // expect.
        DWORD code = 259;
        GetExitCodeProcess(_process.hProcess, &code);
        return code;
    }

private:
    HWND findWindow() const {
        HWND window = nullptr;
        // Passing the previous match back in continues the search after it, so windows of other
        // processes with the same class and title are stepped over until one belongs to this run.
        while ((window = FindWindowExW(nullptr, window, Win32Window::windowClassName(), kTitle))) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == _process.dwProcessId) {
                return window;
            }
        }
        return nullptr;
    }

    std::wstring _logPath;
    HANDLE _log = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION _process{};
    bool _started = false;
};

class TolvekAppTest : public testing::Test {
protected:
    // With an old configuration file gone, finding one later proves that the run under test wrote
    // it.
    void SetUp() override { DeleteFileW(ProgramDataConfigPath().c_str()); }
    void TearDown() override {
        // The variables live in the test process and would be inherited by the hosts of later
        // tests.
        SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_SCRIPT", nullptr);
        SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_RESULT", nullptr);
        SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_EXIT", nullptr);
    }

    // As a fixture member it is set up before the test body and outlives the body's HostProcess,
    // so the tools are deleted only after the host has ended.
    FakeWireGuard wireGuard;
};

TEST_F(TolvekAppTest, StartupChecksRunBeforeTheWindowShowsAndClosingExitsZero) {
    // Must precede the host, whose startup checks are what should find this tunnel.
    wireGuard.addRunningTunnel();
    HostProcess host(ExecutableFolder(), L"");
    ASSERT_TRUE(host.started());
    HWND window = host.waitForVisibleWindow();
    ASSERT_NE(window, nullptr) << host.log();
    ASSERT_TRUE(host.waitForLog("top-level window visible: yes")) << host.log();

    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_STREQ(title, kTitle);

    // Taken after the wait for the last line of the sequence, so one copy holds all the earlier
    // lines too.
    const std::string log = host.log();
    // In this order: the app module starts, the channel is registered, the checks run (and
    // remove the tunnel an earlier run left), and only then the first frame shows the window.
    const size_t appStarted = Find(log, "[TestApp] started with 0 arguments");
    const size_t registered = Find(
        log, "[Quillmere Native] Tunnel method channel registered: com.tolvek.skyharbor/wireguard");
    const size_t found = Find(log, "[Quillmere Native] WireGuard for Windows found: ");
    const size_t orphan =
        Find(log, "[Quillmere Native] WARNING: Found orphaned Quillmere tunnel, cleaning up...");
    const size_t removed = Find(log, "[Quillmere Native] Tunnel service uninstalled successfully");
    const size_t shown = Find(log, "next-frame callback ran; top-level window visible: yes");
    ASSERT_NE(appStarted, std::string::npos) << log;
    ASSERT_NE(registered, std::string::npos) << log;
    ASSERT_NE(found, std::string::npos) << log;
    ASSERT_NE(orphan, std::string::npos) << log;
    ASSERT_NE(removed, std::string::npos) << log;
    ASSERT_NE(shown, std::string::npos) << log;
    EXPECT_LT(appStarted, registered);
    EXPECT_LT(registered, found);
    EXPECT_LT(found, orphan);
    EXPECT_LT(orphan, removed);
    EXPECT_LT(removed, shown);
    EXPECT_FALSE(wireGuard.tunnelRunning());

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(host.waitForExit(), 0u) << host.log();
    EXPECT_EQ(Find(host.log(), "Tearing down"), std::string::npos) << "no tunnel was active";
}

TEST_F(TolvekAppTest, ArgumentsReachTheAppModuleAsUtf8) {
    // a, an empty argument, b, a non-ASCII word, and one with an unpaired surrogate.
    HostProcess host(ExecutableFolder(), L"a \"\" b Z\u00fcrich\u65e5 x\xD800y");
    ASSERT_TRUE(host.started());
    HWND window = host.waitForVisibleWindow();
    ASSERT_NE(window, nullptr) << host.log();
    const std::string log = host.log();
    // The count leaves out the program's own name. The line end in the expected text keeps a
    // longer number or value from matching.
    EXPECT_NE(Find(log, "[TestApp] started with 5 arguments\n"), std::string::npos) << log;
    EXPECT_NE(Find(log, "[TestApp] argument 0: 61\n"), std::string::npos) << log;
    EXPECT_NE(Find(log, "[TestApp] argument 1: (empty)\n"), std::string::npos) << log;
    EXPECT_NE(Find(log, "[TestApp] argument 2: 62\n"), std::string::npos) << log;
    // The bytes are UTF-8 in hex: U+00FC becomes c3 bc and U+65E5 becomes e6 97 a5.
    EXPECT_NE(Find(log, "[TestApp] argument 3: 5a c3 bc 72 69 63 68 e6 97 a5\n"), std::string::npos)
        << log;
    // One unpaired surrogate empties the whole argument, x and y included, yet it still keeps its
    // place in the count.
    EXPECT_NE(Find(log, "[TestApp] argument 4: (empty)\n"), std::string::npos) << log;
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(host.waitForExit(), 0u);
}

TEST_F(TolvekAppTest, ClosingWhileConnectedStopsTheEngineThenTearsTheTunnelDown) {
    SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_SCRIPT", L"establish");
    HostProcess host(ExecutableFolder(), L"");
    ASSERT_TRUE(host.started());
    HWND window = host.waitForVisibleWindow();
    ASSERT_NE(window, nullptr) << host.log();
    // Waits for any answer, so a refusal fails on the next check straight away instead of using up
    // all the rounds.
    ASSERT_TRUE(host.waitForLog("[TestApp] establishTunnel answered:")) << host.log();
    ASSERT_NE(Find(host.log(), "[TestApp] establishTunnel answered: success"), std::string::npos)
        << host.log();
    const std::wstring config = ProgramDataConfigPath();
    // These two make the closing checks meaningful: without a file and a tunnel now, their absence
    // after the exit would prove nothing.
    ASSERT_TRUE(FileExists(config));
    ASSERT_TRUE(wireGuard.tunnelRunning());

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(host.waitForExit(), 0u) << host.log();

    const std::string log = host.log();
    const size_t engineStopped = Find(log, "[TestEngine] view controller destroyed");
    const size_t teardown = Find(log, "[Quillmere Native] OnDestroy: Tearing down active tunnel\n");
    // Searched from the teardown line on, so an uninstall message from earlier in the run can't
    // stand in for this one.
    const size_t uninstalled =
        Find(log, "[Quillmere Native] Tunnel service uninstalled successfully", teardown);
    ASSERT_NE(engineStopped, std::string::npos) << log;
    ASSERT_NE(teardown, std::string::npos) << log;
    ASSERT_NE(uninstalled, std::string::npos) << log;
    EXPECT_LT(engineStopped, teardown);
    // The teardown belongs to OnDestroy; this line would mean the tunnel was still active when the
    // destructor ran.
    EXPECT_EQ(Find(log, "Destructor: cleaning up active tunnel"), std::string::npos);
    EXPECT_FALSE(FileExists(config)) << "the configuration file must be deleted";
    EXPECT_FALSE(wireGuard.tunnelRunning());
}

TEST_F(TolvekAppTest, AppModuleThatRefusesToStartGivesExitCodeOne) {
    SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_RESULT", L"2");
    HostProcess host(ExecutableFolder(), L"");
    ASSERT_TRUE(host.started());
    // The module returned 2, but a failed start is reported as 1; the module's own result isn't
    // passed on.
    EXPECT_EQ(host.waitForExit(), 1u);
    const std::string log = host.log();
    EXPECT_NE(Find(log, "[TestEngine] engine start failed"), std::string::npos) << log;
    EXPECT_EQ(Find(log, "[Quillmere Native]"), std::string::npos)
        << "the tunnel channel and the checks come after the engine";
    EXPECT_EQ(Find(log, "top-level window visible"), std::string::npos);
}

class TolvekAppExitTest : public TolvekAppTest, public testing::WithParamInterface<int> {};

// The app module ends the run itself (after a diagnostics report): its code is the process's.
TEST_P(TolvekAppExitTest, TheAppModulesEndOfTheRunGivesItsExitCode) {
    SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_EXIT", std::to_wstring(GetParam()).c_str());
    HostProcess host(ExecutableFolder(), L"");
    ASSERT_TRUE(host.started());
    EXPECT_EQ(host.waitForExit(), static_cast<DWORD>(GetParam())) << host.log();
    // Shows that the run ended through the normal shutdown and not by an abrupt process exit.
    EXPECT_NE(Find(host.log(), "[TestEngine] view controller destroyed"), std::string::npos)
        << host.log();
}

// Leaves out 1, which the tests expect from a failed start, so a passing case can't be confused
// with one.
INSTANTIATE_TEST_SUITE_P(Codes, TolvekAppExitTest, testing::Values(0, 2, 3));

TEST_F(TolvekAppTest, MissingAppModuleGivesExitCodeOne) {
    // The executable and the engine without a data folder.
    const std::wstring folder = ExecutableFolder() + L"\\without_data";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* file : {L"tolvek_app.exe", L"quillmere_engine.dll"}) {
        ASSERT_TRUE(CopyFileW((ExecutableFolder() + L"\\" + file).c_str(),
                              (folder + L"\\" + file).c_str(), FALSE));
    }
    {
        // The inner block ends the host before the copies are deleted; Windows won't delete the
        // executable of a running process.
        HostProcess host(folder, L"");
        ASSERT_TRUE(host.started());
        EXPECT_EQ(host.waitForExit(), 1u);
        EXPECT_NE(Find(host.log(), "cannot load the app module data\\app.so"), std::string::npos)
            << host.log();
    }
    for (const wchar_t* file : {L"tolvek_app.exe", L"quillmere_engine.dll"}) {
        DeleteFileW((folder + L"\\" + file).c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

// The rectangle is text in the order left, top, width, height, as the host logs it. Values scale
// by dpi / 96 and drop the fraction: at 120, 10 becomes 12.5 and so 12, while 1280 by 720 becomes
// 1600 by 900.
struct DpiCase {
    DWORD dpi;
    const char* expectedRect;
};

class TolvekAppDpiTest : public TolvekAppTest, public testing::WithParamInterface<DpiCase> {};

TEST_P(TolvekAppDpiTest, WindowIsCreatedAtTheScaledOriginAndSize) {
    // Declared before the host so that the value is in place when the process starts and is
    // restored only after it has ended.
    RegistryDwordScope logPixels(L"Control Panel\\Desktop", L"LogPixels", GetParam().dpi);
    HostProcess host(ExecutableFolder(), L"");
    ASSERT_TRUE(host.started());
    HWND window = host.waitForVisibleWindow();
    ASSERT_NE(window, nullptr) << host.log();
    ASSERT_TRUE(host.waitForLog("top-level window visible: yes")) << host.log();
    // Measured inside the process: its own DPI awareness comes from its manifest.
    EXPECT_NE(
        Find(host.log(), std::string("top-level window rect: ") + GetParam().expectedRect + "\n"),
        std::string::npos)
        << host.log();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(host.waitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, TolvekAppDpiTest,
                         testing::Values(DpiCase{96, "10,10,1280,720"},
                                         DpiCase{120, "12,12,1600,900"},
                                         DpiCase{144, "15,15,1920,1080"}),
                         [](const testing::TestParamInfo<DpiCase>& info) {
                             // Names each case by its DPI, such as Dpi120, instead of an index.
                             // GoogleTest needs these names to be unique, so two cases can't share
                             // a DPI.
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

}  // namespace
