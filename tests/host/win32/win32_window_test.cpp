/*
 * Runs the window class against the real system and reads the outcome back through Win32 calls:
 * registration, child content, resizing, focus, closing, the dark title bar and DPI scaling. Most
 * tests create a window, then send messages or change its state on the same thread. The theme
 * tests that count calls replace the import of DwmSetWindowAttribute with a recorder whose list
 * and answer are process-wide, so they clear the list before creating a window. The DPI tests set
 * LogPixels, start this executable again with a filter, and compare the rectangle that the child
 * process writes to a file.
 */
#include "win32_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import_hook.h"
#include "test_support.h"

namespace quillmere::host {
namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
// The value of DWMWA_USE_IMMERSIVE_DARK_MODE in dwmapi.h. The literal also builds with SDK headers
// that lack the name.
constexpr DWORD kUseImmersiveDarkMode = 20;
// Origin and size are in units of 96 DPI: the DPI cases expect 10 to become 15, and 1280 x 720 to
// become 1920 x 1080, at 144 DPI.
constexpr Win32Window::Point kOrigin{10, 10};
constexpr Win32Window::Size kSize{1280, 720};

// Asks Windows itself, so that tests can compare the answer with isWindowClassRegistered(). The
// lookup goes by module and name, so it finds the class registered for this executable.
bool ClassRegisteredWithSystem() {
    WNDCLASSW info{};
    return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::windowClassName(), &info) != 0;
}

// Gives the child's outer rectangle in the client coordinates of its parent, which makes it
// comparable with clientArea().
RECT ChildRectInParent(HWND child) {
    RECT frame{};
    GetWindowRect(child, &frame);
    // A null source window means screen coordinates. A RECT is laid out as two POINTs, so a count
    // of 2 converts both corners in place.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&frame), 2);
    return frame;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A window whose creation hook adopts a plain child window, and which records its hooks.
class ContentWindow : public Win32Window {
public:
    // Keeps its value after the window is destroyed, so from then on it is only good for comparing
    // or for IsWindow().
    HWND content = nullptr;
    // The answer of onCreate(). Set it before create(); when false, the hook fails after the child
    // has already been adopted.
    bool createResult = true;
    int destroyHookRuns = 0;
    bool windowExistedInDestroyHook = false;

protected:
    bool onCreate() override {
        // A child window needs an existing parent, so windowHandle() must be set before this hook
        // runs. The 10 x 10 size differs from any client area tested here, so a child that fills
        // the area must have been resized.
        content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                  windowHandle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        setChildContent(content);
        return createResult;
    }
    void onDestroy() override {
        // Also runs from destroy() calls made while no window exists.
        if (windowHandle() || content) {
            ++destroyHookRuns;
            // True only if the child still exists at this moment, which shows that the hook runs
            // before Windows tears down the children.
            windowExistedInDestroyHook = content && IsWindow(content);
        }
        // The base hook comes last so that the state recorded above is the one before its own
        // work.
        Win32Window::onDestroy();
    }
};

TEST(Win32WindowTest, RegistersTheClassOnFirstCreateAndUnregistersWithTheLastWindow) {
    // Holds only when no Win32Window from an earlier test is still alive, because the registration
    // is shared by the whole process.
    ASSERT_FALSE(Win32Window::isWindowClassRegistered());
    ASSERT_FALSE(ClassRegisteredWithSystem());

    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    ASSERT_TRUE(first->create(L"first", kOrigin, kSize));
    EXPECT_TRUE(Win32Window::isWindowClassRegistered());
    EXPECT_TRUE(ClassRegisteredWithSystem());
    ASSERT_TRUE(second->create(L"second", kOrigin, kSize));

    wchar_t className[64] = {};
    GetClassNameW(first->windowHandle(), className, 64);
    EXPECT_STREQ(className, Win32Window::windowClassName());

    // Destroying one of two objects must not unregister the class, as the other still has a window
    // of it.
    first.reset();
    EXPECT_TRUE(Win32Window::isWindowClassRegistered()) << "a window object is still alive";
    EXPECT_TRUE(ClassRegisteredWithSystem());

    second.reset();
    EXPECT_FALSE(Win32Window::isWindowClassRegistered());
    EXPECT_FALSE(ClassRegisteredWithSystem());
}

TEST(Win32WindowTest, ClosingKeepsTheClassWhileTheObjectLives) {
    auto window = std::make_unique<Win32Window>();
    ASSERT_TRUE(window->create(L"closing", kOrigin, kSize));
    // SendMessageW calls the window procedure directly on this thread, so closing is finished on
    // return and no message loop is needed.
    SendMessageW(window->windowHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window->windowHandle(), nullptr);
    // The registration follows the life of the object, not of its window: with the only window
    // closed, the class is expected to stay until reset() below.
    EXPECT_TRUE(ClassRegisteredWithSystem());
    window.reset();
    EXPECT_FALSE(ClassRegisteredWithSystem());
}

TEST(Win32WindowTest, CreatesTheWindowHiddenWithTitleAndCreationResult) {
    ContentWindow window;
    ASSERT_TRUE(window.create(L"Quillmere", kOrigin, kSize));
    HWND hwnd = window.windowHandle();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    wchar_t title[32] = {};
    GetWindowTextW(hwnd, title, 32);
    EXPECT_STREQ(title, L"Quillmere");
    // WS_OVERLAPPEDWINDOW combines several bits. Comparing the masked value with the whole set
    // requires them all, where a non-zero test would pass on one.
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

    window.show();
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

// When onCreate() returns false, create() reports failure but the window handle stays valid until
// the object goes away. Callers therefore cannot take a false result to mean that there is no
// window.
TEST(Win32WindowTest, FailingCreationHookFailsCreateAndLeavesTheWindowHidden) {
    ContentWindow window;
    window.createResult = false;
    EXPECT_FALSE(window.create(L"failing", kOrigin, kSize));
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_FALSE(IsWindowVisible(window.windowHandle()));
}

TEST(Win32WindowTest, ChildContentIsAdoptedFocusedAndFillsTheClientArea) {
    ContentWindow window;
    ASSERT_TRUE(window.create(L"content", kOrigin, kSize));
    EXPECT_EQ(window.childContent(), window.content);
    EXPECT_EQ(GetParent(window.content), window.windowHandle());
    // show() has not been called yet, so the focus and the size must come from creation and
    // adoption alone.
    EXPECT_EQ(GetFocus(), window.content);
    EXPECT_TRUE(SameRect(ChildRectInParent(window.content), window.clientArea()));
}

struct ResizeCase {
    const char* name;
    // Width and height are those of the outer window, as SetWindowPos takes them; the client area
    // is smaller.
    int width;
    int height;
};

// The parameter is a whole sequence, so one window goes through its steps in order and a size left
// over from an earlier step would show.
class Win32WindowResizeTest : public testing::TestWithParam<std::vector<ResizeCase>> {};

TEST_P(Win32WindowResizeTest, ChildContentFillsTheClientAreaAfterEveryResize) {
    ContentWindow window;
    ASSERT_TRUE(window.create(L"resize", kOrigin, kSize));
    window.show();
    for (const ResizeCase& step : GetParam()) {
        SCOPED_TRACE(step.name);
        SetWindowPos(window.windowHandle(), nullptr, 0, 0, step.width, step.height,
                     SWP_NOMOVE | SWP_NOZORDER);
        // Handles whatever the resize left in the queue before the rectangles are read.
        PumpPendingMessages();
        const RECT client = window.clientArea();
        EXPECT_TRUE(SameRect(ChildRectInParent(window.content), client));
        // Without this, two empty rectangles would compare equal and the check above would pass
        // for nothing.
        EXPECT_GT(client.right, 0);
    }
    // Maximizing and restoring change the size without a SetWindowPos call from the test, so the
    // child must follow those paths as well.
    ShowWindow(window.windowHandle(), SW_MAXIMIZE);
    PumpPendingMessages();
    EXPECT_TRUE(SameRect(ChildRectInParent(window.content), window.clientArea()));
    ShowWindow(window.windowHandle(), SW_RESTORE);
    PumpPendingMessages();
    EXPECT_TRUE(SameRect(ChildRectInParent(window.content), window.clientArea()));
}

// Starting from 1280 x 720, the first sequence shrinks and then grows the window. Windows may
// enforce a minimum size on something as small as 150 x 120, which is why the test compares with
// the actual client area and not with the requested numbers.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Win32WindowResizeTest,
    testing::Values(std::vector<ResizeCase>{{"smaller", 640, 480}, {"larger", 1500, 900}},
                    std::vector<ResizeCase>{
                        {"narrow", 300, 800}, {"wide", 1200, 200}, {"tiny", 150, 120}}));

TEST(Win32WindowTest, ActivationGivesTheChildContentTheFocus) {
    ContentWindow window;
    ASSERT_TRUE(window.create(L"focus", kOrigin, kSize));
    window.show();
    // A second top-level window on the same thread, so that activation and focus can move between
    // the two with plain calls.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED | WS_VISIBLE, 50, 50, 200,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);

    SetActiveWindow(other);
    SetFocus(other);
    PumpPendingMessages();
    // Proves that the focus has really left the content; otherwise the check after reactivation
    // would hold without any work by the window.
    ASSERT_EQ(GetFocus(), other);

    SetActiveWindow(window.windowHandle());
    PumpPendingMessages();
    EXPECT_EQ(GetFocus(), window.content);

    SetFocus(nullptr);
    // With the focus cleared and the message sent by hand, only the window's own WM_ACTIVATE
    // handling can bring the focus back.
    SendMessageW(window.windowHandle(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(GetFocus(), window.content);
    DestroyWindow(other);
}

TEST(Win32WindowTest, DpiChangeMovesToTheSuggestedRectangle) {
    ContentWindow window;
    ASSERT_TRUE(window.create(L"dpi", kOrigin, kSize));
    // An outer rectangle in screen coordinates, 960 x 720 at (100, 120), so both position and size
    // differ from those at creation.
    RECT suggested{100, 120, 1060, 840};
    // WM_DPICHANGED carries the new DPI in both halves of wParam and the suggested rectangle in
    // lParam. The pointer only has to stay valid during this synchronous call.
    SendMessageW(window.windowHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(window.windowHandle(), &frame);
    EXPECT_TRUE(SameRect(frame, suggested));
    EXPECT_TRUE(SameRect(ChildRectInParent(window.content), window.clientArea()));
}

TEST(Win32WindowTest, DestroyRunsTheHookWhileTheWindowExistsThenPostsQuitWhenAsked) {
    for (const bool quitOnClose : {false, true}) {
        SCOPED_TRACE(quitOnClose ? "quit on close" : "no quit on close");
        // A new window per round, so the hook counter starts at zero for both settings.
        ContentWindow window;
        ASSERT_TRUE(window.create(L"close", kOrigin, kSize));
        window.setQuitOnClose(quitOnClose);
        SendMessageW(window.windowHandle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(window.windowHandle(), nullptr);
        EXPECT_EQ(window.destroyHookRuns, 1);
        EXPECT_TRUE(window.windowExistedInDestroyHook);

        MSG message{};
        // The filter lets only WM_QUIT through, and PM_REMOVE takes it off the thread's queue, so
        // it cannot end a message loop in a later test.
        const bool quitPosted = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        EXPECT_EQ(quitPosted, quitOnClose);
        if (quitPosted) {
            EXPECT_EQ(message.wParam, 0u);
        }
    }
}

// Records what the window asks of the desktop window manager.
struct DwmCall {
    HWND window;
    DWORD attribute;
    BOOL value;
};
// The replacement function has no context argument, so what it records has to live in process-wide
// state. The list grows until a test clears it.
std::vector<DwmCall>& RecordedDwmCalls() {
    static std::vector<DwmCall> calls;
    return calls;
}
// What the recorded call answers: S_OK, or a refusal as from a system that does not know the
// attribute (Windows 10 before version 20H1 answers E_INVALIDARG for 20).
HRESULT& DwmAnswer() {
    // Keeps its last value across tests, so whoever sets a refusal must put S_OK back.
    static HRESULT answer = S_OK;
    return answer;
}
// Called in place of the real function, so the parameters and the WINAPI calling convention must
// match DwmSetWindowAttribute exactly.
HRESULT WINAPI RecordDwmSetWindowAttribute(HWND window, DWORD attribute, const void* value,
                                           DWORD size) {
    // -1 is neither TRUE nor FALSE, so a call with a value of another size fails the value checks
    // instead of passing by chance.
    BOOL flag = -1;
    if (size == sizeof(BOOL)) {
        flag = *static_cast<const BOOL*>(value);
    }
    RecordedDwmCalls().push_back({window, attribute, flag});
    return DwmAnswer();
}

struct ThemeCase {
    const char* name;
    // Empty stands for a registry value that is missing.
    std::optional<DWORD> appsUseLightTheme;
    // Empty means that no DWM call at all is expected, which differs from a call with FALSE.
    std::optional<BOOL> expectedDarkMode;
};

class TitleBarThemeTest : public testing::TestWithParam<ThemeCase> {};

TEST_P(TitleBarThemeTest, FollowsTheAppsUseLightThemeSetting) {
    ImportHook hook("dwmapi.dll", "DwmSetWindowAttribute",
                    reinterpret_cast<void*>(&RecordDwmSetWindowAttribute));
    ASSERT_TRUE(hook.installed());
    RegistryDwordScope setting(kPersonalizeKey, kLightThemeValue, GetParam().appsUseLightTheme);
    // Clearing just before creation leaves only this window's calls in the list.
    RecordedDwmCalls().clear();

    Win32Window window;
    ASSERT_TRUE(window.create(L"theme", kOrigin, kSize));
    const std::vector<DwmCall> calls = RecordedDwmCalls();
    if (GetParam().expectedDarkMode) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].window, window.windowHandle());
        EXPECT_EQ(calls[0].attribute, kUseImmersiveDarkMode);
        EXPECT_EQ(calls[0].value, *GetParam().expectedDarkMode);
    } else {
        EXPECT_TRUE(calls.empty());
    }
}

// Only 0 asks for dark mode: 1 and 2 both lead to a call with FALSE, while a missing value leads
// to no call.
INSTANTIATE_TEST_SUITE_P(
    Settings, TitleBarThemeTest,
    testing::Values(ThemeCase{"DarkApps", DWORD{0}, BOOL{TRUE}},
                    ThemeCase{"LightApps", DWORD{1}, BOOL{FALSE}},
                    ThemeCase{"OtherValueIsLight", DWORD{2}, BOOL{FALSE}},
                    ThemeCase{"MissingValueLeavesTheTitleBar", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<ThemeCase>& info) { return info.param.name; });

TEST(TitleBarThemeTest, ColorizationChangeAppliesTheNewSetting) {
    ImportHook hook("dwmapi.dll", "DwmSetWindowAttribute",
                    reinterpret_cast<void*>(&RecordDwmSetWindowAttribute));
    ASSERT_TRUE(hook.installed());
    RegistryDwordScope setting(kPersonalizeKey, kLightThemeValue, DWORD{1});
    RecordedDwmCalls().clear();

    Win32Window window;
    ASSERT_TRUE(window.create(L"theme", kOrigin, kSize));
    // Changes the setting while the window is open. The message sent next makes the window read it
    // again.
    RegistryDwordScope::write(kPersonalizeKey, kLightThemeValue, DWORD{0});
    SendMessageW(window.windowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);

    const std::vector<DwmCall> calls = RecordedDwmCalls();
    // One call from creation, with FALSE for setting 1, and one from the message, with TRUE for
    // setting 0.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].value, FALSE);
    EXPECT_EQ(calls[1].window, window.windowHandle());
    EXPECT_EQ(calls[1].attribute, kUseImmersiveDarkMode);
    EXPECT_EQ(calls[1].value, TRUE);
}

// A system that refuses the attribute leaves the default title bar; the window is made, shown
// and closed as usual.
TEST(TitleBarThemeTest, AnUnknownAttributeFailsSoft) {
    for (const HRESULT refusal :
         {E_INVALIDARG, E_NOTIMPL, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)}) {
        SCOPED_TRACE(refusal);
        ImportHook hook("dwmapi.dll", "DwmSetWindowAttribute",
                        reinterpret_cast<void*>(&RecordDwmSetWindowAttribute));
        ASSERT_TRUE(hook.installed());
        RegistryDwordScope setting(kPersonalizeKey, kLightThemeValue, DWORD{0});
        RecordedDwmCalls().clear();
        // Set before create(), because the first call to DWM is made during creation.
        DwmAnswer() = refusal;

        ContentWindow window;
        ASSERT_TRUE(window.create(L"refused", kOrigin, kSize));
        ASSERT_EQ(RecordedDwmCalls().size(), 1u);
        EXPECT_EQ(RecordedDwmCalls()[0].attribute, kUseImmersiveDarkMode);
        EXPECT_EQ(RecordedDwmCalls()[0].value, TRUE);
        window.show();
        EXPECT_TRUE(IsWindowVisible(window.windowHandle()));
        SendMessageW(window.windowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        // A refusal is not remembered: the next colour change is expected to ask again, which
        // takes the count from 1 to 2.
        EXPECT_EQ(RecordedDwmCalls().size(), 2u);
        SendMessageW(window.windowHandle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(window.windowHandle(), nullptr);
        DwmAnswer() = S_OK;
    }
}

// Through the system's own function (no hook). Wine 8's is a stub that answers S_OK and
// draws nothing (the frames are the X window manager's): under Wine this shows that the call is
// harmless, not that the title bar turns dark.
TEST(TitleBarThemeTest, TheSystemsOwnDwmTakesTheCall) {
    RegistryDwordScope setting(kPersonalizeKey, kLightThemeValue, DWORD{0});
    ContentWindow window;
    ASSERT_TRUE(window.create(L"system dwm", kOrigin, kSize));
    window.show();
    EXPECT_TRUE(IsWindowVisible(window.windowHandle()));
    SendMessageW(window.windowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    SendMessageW(window.windowHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.windowHandle(), nullptr);
}

// Creation at the DPI of the monitor: LogPixels is read when a process starts, so every DPI
// runs in a child process of this executable (the probe below).
constexpr char kProbeOutputVariable[] = "QUILLMERE_DPI_PROBE_OUT";

// Has to run before the process creates a window. Without DPI awareness, Windows would report
// coordinates scaled back to 96 DPI. The newer function is looked up at run time, so the
// executable still loads where user32 lacks it; a missing or refused call falls back to
// system-wide awareness.
void MakeProcessPerMonitorDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (!setContext || !setContext(reinterpret_cast<HANDLE>(-4))) {
        SetProcessDPIAware();
    }
}

// The child half of the DPI tests. In an ordinary run the variable is not set and the test skips
// itself.
TEST(Win32WindowDpiProbe, ReportsTheCreatedWindowRectangle) {
    const char* output = std::getenv(kProbeOutputVariable);
    if (!output) {
        GTEST_SKIP() << "runs only as the child process of Win32WindowDpiTest";
    }
    MakeProcessPerMonitorDpiAware();
    Win32Window window;
    ASSERT_TRUE(window.create(L"Quillmere", kOrigin, kSize));
    RECT frame{};
    GetWindowRect(window.windowHandle(), &frame);
    // Writes left, top, width and height in the order the parent reads them. The temporary stream
    // closes at the end of the statement, so the file is complete before the process exits.
    std::ofstream(output) << frame.left << ' ' << frame.top << ' ' << frame.right - frame.left
                          << ' ' << frame.bottom - frame.top << '\n';
}

struct DpiCase {
    DWORD dpi;
    int x;
    int y;
    int width;
    int height;
};

class Win32WindowDpiTest : public testing::TestWithParam<DpiCase> {};

TEST_P(Win32WindowDpiTest, ScalesOriginAndSizeByTheMonitorDpi) {
    const DpiCase& expected = GetParam();
    // Must be in place before the child starts, and stays in scope until the child has finished.
    RegistryDwordScope logPixels(L"Control Panel\\Desktop", L"LogPixels", expected.dpi);

    const std::wstring folder = ExecutableFolder();
    const std::wstring outputPath =
        folder + L"\\dpi_probe_" + std::to_wstring(expected.dpi) + L".txt";
    // Removes the result of an earlier run, so a child that writes nothing cannot pass on old
    // numbers.
    DeleteFileW(outputPath.c_str());
    // Same name as kProbeOutputVariable. The child inherits it, because CreateProcessW below is
    // given no environment of its own.
    SetEnvironmentVariableW(L"QUILLMERE_DPI_PROBE_OUT", outputPath.c_str());
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The quotes keep a path with spaces together. The filter selects only the probe, so the child
    // does not run the DPI tests and start further processes.
    std::wstring commandLine =
        std::wstring(L"\"") + exe + L"\" --gtest_filter=Win32WindowDpiProbe.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs the mutable buffer from data().
    const BOOL started = CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    // Cleared before the assertion, so that a failed start does not leave the variable set for
    // later tests.
    SetEnvironmentVariableW(L"QUILLMERE_DPI_PROBE_OUT", nullptr);
    ASSERT_TRUE(started);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A skipped probe also exits with 0, so it is the rectangle below that shows the probe really
    // ran.
    ASSERT_EQ(exitCode, 0u);

    std::ifstream result(outputPath.c_str());
    // If the file cannot be opened, the reads leave these at -1, which no case expects.
    int x = -1, y = -1, width = -1, height = -1;
    result >> x >> y >> width >> height;
    EXPECT_EQ(x, expected.x);
    EXPECT_EQ(y, expected.y);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
    // Closed first, since an open file may refuse deletion on Windows.
    result.close();
    DeleteFileW(outputPath.c_str());
}

// The factor is DPI / 96. At 120 it is 1.25, so 1280 x 720 becomes 1600 x 900 and the origin 10
// becomes 12.5, expected as 12 with the fraction dropped. At 144 it is 1.5, giving 15 and 1920 x
// 1080.
INSTANTIATE_TEST_SUITE_P(Scales, Win32WindowDpiTest,
                         testing::Values(DpiCase{96, 10, 10, 1280, 720},
                                         DpiCase{120, 12, 12, 1600, 900},
                                         DpiCase{144, 15, 15, 1920, 1080}),
                         [](const testing::TestParamInfo<DpiCase>& info) {
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

}  // namespace
}  // namespace quillmere::host
