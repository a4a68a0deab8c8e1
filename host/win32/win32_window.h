#pragma once

#include <windows.h>

#include <string>

namespace quillmere::host {

// A DPI-aware top-level window that hosts exactly one child window, its child content, which
// always fills the client area and receives the focus. Subclasses add behaviour through the
// creation and destruction hooks and keep the base message handler.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden at origin/size given in logical pixels, scaled for the monitor
    // nearest to origin, then runs the creation hook.
    bool create(const std::wstring& title, const Point& origin, const Size& size);
    bool show();
    void setChildContent(HWND content);
    void setQuitOnClose(bool quitOnClose);
    RECT clientArea() const;
    void destroy();

    HWND windowHandle() const { return _windowHandle; }
    HWND childContent() const { return _childContent; }

    // The class name used for registration, creation and unregistration.
    static const wchar_t* windowClassName();
    static bool isWindowClassRegistered();

protected:
    virtual LRESULT messageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool onCreate();
    virtual void onDestroy();

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept;
    static Win32Window* fromHandle(HWND hwnd);

    bool _quitOnClose = false;
    HWND _windowHandle = nullptr;
    HWND _childContent = nullptr;
};

}  // namespace quillmere::host
