/*
 * Ties the engine session to the window's lifetime: creation starts the session at the client
 * area's size and embeds its view, and destruction stops it before the base hook runs. The window
 * stays hidden until the first-frame callback shows it.
 */
#include "engine_window.h"

namespace quillmere::host {

EngineWindow::EngineWindow(const EngineSettings& settings, std::unique_ptr<TunnelController> tunnel)
    : _session(settings, std::move(tunnel)) {}

EngineWindow::~EngineWindow() = default;

bool EngineWindow::onCreate() {
    if (!Win32Window::onCreate()) {
        return false;
    }
    const RECT frame = clientArea();
    QuillmereView* view = _session.start(frame.right - frame.left, frame.bottom - frame.top);
    if (!view) {
        return false;
    }
    setChildContent(static_cast<HWND>(QuillmereViewGetNativeWindow(view)));
    _session.showOnFirstFrame(&EngineWindow::onFirstFrame, this);
    return true;
}

void EngineWindow::onDestroy() {
    // create begins with destroy, so this also runs before a session was started, and stop must
    // accept that.
    _session.stop();
    Win32Window::onDestroy();
}

void EngineWindow::onFirstFrame(void* window) {
    static_cast<EngineWindow*>(window)->show();
}

}  // namespace quillmere::host
