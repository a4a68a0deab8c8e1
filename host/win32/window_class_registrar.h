#pragma once

#include <windows.h>

namespace quillmere::host {

// Registers the top-level window class on first use and unregisters it when the last window
// object goes. Process-wide, created on first use and never freed; UI thread only.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance();

    // Registers the class when it is not registered yet and returns its name.
    const wchar_t* windowClass(WNDPROC windowProc);
    void unregisterWindowClass();
    bool registered() const { return _registered; }

    static const wchar_t* className();

private:
    WindowClassRegistrar() = default;

    bool _registered = false;
};

}  // namespace quillmere::host
