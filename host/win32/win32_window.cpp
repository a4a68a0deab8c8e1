/*
 * Wraps one native window in an object and routes its messages there. Creation passes the object's
 * pointer through CreateWindowExW; windowProc stores it with the handle on WM_NCCREATE and
 * forwards later messages to messageHandler. Teardown can begin with destroy or with WM_DESTROY,
 * and both paths meet in destroy. A count of live objects, shared by all windows, decides when the
 * window class is unregistered.
 */
#include "win32_window.h"

#include "title_bar_theme.h"
#include "window_class_registrar.h"

#include <quillmere_engine.h>

namespace quillmere::host {
namespace {

// The DPI that means 100 percent scaling, so 144 DPI gives a factor of 1.5.
constexpr double kBaseDpi = 96.0;

// Number of live Win32Window objects: the class stays registered while any exists. UI thread
// only.
int& LiveWindowCount() {
    static int count = 0;
    return count;
}

// Fractions are cut off, not rounded: 10 at a factor of 1.25 gives 12.
int Scale(int logical, double scaleFactor) {
    return static_cast<int>(logical * scaleFactor);
}

// Non-client DPI scaling exists from Windows 10 1607 on; older systems go without it.
void EnableFullDpiSupportIfAvailable(HWND hwnd) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    // Looking the function up at run time lets the program start on systems that lack it.
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(hwnd);
    }
    FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() {
    ++LiveWindowCount();
}

Win32Window::~Win32Window() {
    // The count drops first, so that destroy sees zero for the last object and unregisters the
    // class. Virtual calls made from a destructor stay in this class, so a subclass's onDestroy
    // does not run from here.
    --LiveWindowCount();
    destroy();
}

const wchar_t* Win32Window::windowClassName() {
    return WindowClassRegistrar::className();
}

bool Win32Window::isWindowClassRegistered() {
    return WindowClassRegistrar::instance().registered();
}

bool Win32Window::create(const std::wstring& title, const Point& origin, const Size& size) {
    // Lets one object be created again: an earlier window is closed first, and the class stays
    // registered because this object still counts as live.
    destroy();

    const wchar_t* windowClass = WindowClassRegistrar::instance().windowClass(windowProc);

    // The monitor is chosen by the unscaled origin. At 144 DPI an origin of 10, 10 and a size of
    // 1280 by 720 then become 15, 15 and 1920 by 1080.
    const POINT target{origin.x, origin.y};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = QuillmereGetDpiForMonitor(monitor);
    const double scaleFactor = dpi / kBaseDpi;

    // WM_NCCREATE arrives during this call and sets _windowHandle, so the handle is ready for
    // onCreate. Without WS_VISIBLE the window stays hidden until show.
    HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  Scale(origin.x, scaleFactor), Scale(origin.y, scaleFactor),
                                  Scale(size.width, scaleFactor), Scale(size.height, scaleFactor),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) {
        return false;
    }

    ApplyTitleBarTheme(window);
    return onCreate();
}

bool Win32Window::show() {
    // ShowWindow reports whether the window was visible before, so the first successful show
    // returns false.
    return ShowWindow(_windowHandle, SW_SHOWNORMAL) != 0;
}

void Win32Window::setChildContent(HWND content) {
    _childContent = content;
    // Reparenting comes before the move because a child's position is relative to its parent's
    // client area.
    SetParent(content, _windowHandle);
    const RECT frame = clientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(_childContent);
}

void Win32Window::setQuitOnClose(bool quitOnClose) {
    _quitOnClose = quitOnClose;
}

RECT Win32Window::clientArea() const {
    RECT frame{};
    GetClientRect(_windowHandle, &frame);
    return frame;
}

void Win32Window::destroy() {
    // The hook runs while the handle is still set when destroy is called directly, but after it
    // was cleared when WM_DESTROY led here. DestroyWindow sends WM_DESTROY synchronously and so
    // re-enters this method, which means overrides must tolerate repeated calls.
    onDestroy();

    if (_windowHandle) {
        DestroyWindow(_windowHandle);
        _windowHandle = nullptr;
    }
    if (LiveWindowCount() == 0) {
        WindowClassRegistrar::instance().unregisterWindowClass();
    }
}

bool Win32Window::onCreate() {
    return true;
}

void Win32Window::onDestroy() {}

Win32Window* Win32Window::fromHandle(HWND hwnd) {
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::windowProc(HWND hwnd, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
    // Some messages arrive before this one, when no object is stored yet; they get the default
    // handling below.
    if (message == WM_NCCREATE) {
        auto* createStruct = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* window = static_cast<Win32Window*>(createStruct->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        EnableFullDpiSupportIfAvailable(hwnd);
        window->_windowHandle = hwnd;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    if (Win32Window* window = fromHandle(hwnd)) {
        return window->messageHandler(hwnd, message, wparam, lparam);
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND hwnd, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            // Clearing the handle first keeps the nested destroy from calling DestroyWindow on a
            // window already being destroyed.
            _windowHandle = nullptr;
            destroy();
            if (_quitOnClose) {
                PostQuitMessage(0);
            }
            return 0;

        case WM_DPICHANGED: {
            // The system suggests a rectangle suited to the new DPI; the resulting WM_SIZE then
            // resizes the child.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }

        case WM_SIZE:
            // WM_SIZE can arrive during creation, before there is a child to resize.
            if (_childContent) {
                const RECT frame = clientArea();
                MoveWindow(_childContent, frame.left, frame.top, frame.right - frame.left,
                           frame.bottom - frame.top, TRUE);
            }
            return 0;

        case WM_ACTIVATE:
            if (_childContent) {
                SetFocus(_childContent);
            }
            return 0;

        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplyTitleBarTheme(hwnd);
            return 0;
    }

    return DefWindowProcW(_windowHandle, message, wparam, lparam);
}

}  // namespace quillmere::host
