/*
 * Keeps one process-wide window class registered for as long as it is needed. The class is
 * registered when a window first asks for it, and unregistering resets the flag so that a later
 * window can register it again.
 */
#include "window_class_registrar.h"

#include "resources/resource_ids.h"

namespace quillmere::host {
namespace {

constexpr const wchar_t kWindowClassName[] = L"QUILLMERE_HOST_WINDOW";

}  // namespace

WindowClassRegistrar& WindowClassRegistrar::instance() {
    // Deliberately leaked: the class may be unregistered during static destruction otherwise.
    static auto* registrar = new WindowClassRegistrar();
    return *registrar;
}

const wchar_t* WindowClassRegistrar::className() {
    return kWindowClassName;
}

const wchar_t* WindowClassRegistrar::windowClass(WNDPROC windowProc) {
    // While the flag is set the argument is ignored, so the procedure from the registering call
    // stays in force.
    if (!_registered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = windowProc;
        windowClass.cbClsExtra = 0;
        windowClass.cbWndExtra = 0;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // With no background brush the system does not erase the client area, which is left to the
        // content that fills it.
        windowClass.hbrBackground = nullptr;
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = kWindowClassName;
        // A failed registration surfaces as a failed window creation.
        RegisterClassW(&windowClass);
        _registered = true;
    }
    return kWindowClassName;
}

void WindowClassRegistrar::unregisterWindowClass() {
    // Windows refuses this while a window of the class still exists, so the last one must be
    // destroyed first.
    UnregisterClassW(kWindowClassName, nullptr);
    _registered = false;
}

}  // namespace quillmere::host
