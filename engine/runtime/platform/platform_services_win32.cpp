/*
 * Answers DPI and monitor queries through Win32, reattaches the standard streams to a console, and
 * detects a reparented window. A handle from monitorForPoint can go to dpiForMonitor, which tries
 * the per-monitor call, then the system DPI, then 96. The functions share no state of their own.
 */
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "platform_services.h"

namespace quillmere::engine::platform {
namespace {

constexpr unsigned int kBaseDpi = 96;
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// Windows 8.1 and later have per-monitor DPI in shcore.dll; older systems have one DPI.
unsigned int systemDpi() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return kBaseDpi;
    }
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned int>(dpi) : kBaseDpi;
}

void reopenOnConsole(FILE* stream) {
    // Negative means no file is attached; a stream already redirected, say to a file, keeps its
    // target.
    if (_fileno(stream) >= 0) {
        return;
    }
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stream);
}

}  // namespace

unsigned int dpiForMonitor(void* monitor) {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) {
        return systemDpi();
    }
    unsigned int result = 0;
    const auto getDpi = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (getDpi != nullptr &&
        SUCCEEDED(getDpi(static_cast<HMONITOR>(monitor), kEffectiveDpi, &dpiX, &dpiY))) {
        result = dpiX;
    }
    FreeLibrary(shcore);
    // Zero marks a missing function or a failed call.
    return result != 0 ? result : systemDpi();
}

void* monitorForPoint(int x, int y) {
    return MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
}

void resyncOutputStreams() {
    // A console created after start-up has no C streams of this module's runtime yet.
    reopenOnConsole(stdout);
    reopenOnConsole(stderr);
    std::ios::sync_with_stdio(true);
    // Writes that failed earlier leave error bits set, and the streams would drop all later
    // output.
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
}

bool hasForeignParent(void* nativeWindow) {
    HWND parent = GetAncestor(static_cast<HWND>(nativeWindow), GA_PARENT);
    // For a top-level window GA_PARENT yields the desktop window, which is not a host.
    return parent != nullptr && parent != GetDesktopWindow();
}

}  // namespace quillmere::engine::platform
