#include "engine_window.h"

#include <utility>

namespace quillmere::host {

EngineWindow::EngineWindow(const EngineSettings& settings, std::unique_ptr<TunnelController> tunnel)
    : _settings(settings), _tunnel(std::move(tunnel)) {}

EngineWindow::~EngineWindow() {
    if (_tunnel->tunnelActive()) {
        _tunnel->tearDownOnExit(kDestructorTeardownText);
    }
    _tunnel.reset();
    _viewController.reset();
}

bool EngineWindow::onCreate() {
    if (!Win32Window::onCreate()) {
        return false;
    }

    const RECT frame = clientArea();
    _viewController.reset(QuillmereViewControllerCreate(
        frame.right - frame.left, frame.bottom - frame.top, &_settings.projectSettings()));
    if (!_viewController) {
        return false;
    }
    QuillmereEngine* engine = QuillmereViewControllerGetEngine(_viewController.get());
    QuillmereView* view = QuillmereViewControllerGetView(_viewController.get());
    if (!engine || !view) {
        return false;
    }

    // The host has no native plugins of its own to register with the engine.
    _tunnel->registerChannel(QuillmereEngineGetMessenger(engine));
    _tunnel->reportWireGuardPresence();
    _tunnel->removeOrphanedTunnel();

    setChildContent(static_cast<HWND>(QuillmereViewGetNativeWindow(view)));
    QuillmereEngineSetNextFrameCallback(engine, &EngineWindow::onFirstFrame, this);
    QuillmereViewControllerForceRedraw(_viewController.get());
    return true;
}

void EngineWindow::onDestroy() {
    if (_viewController) {
        _viewController.reset();
    }
    if (_tunnel->tunnelActive()) {
        _tunnel->tearDownOnExit(kOnDestroyTeardownText);
    }
    Win32Window::onDestroy();
}

void EngineWindow::onFirstFrame(void* window) {
    static_cast<EngineWindow*>(window)->show();
}

}  // namespace quillmere::host
