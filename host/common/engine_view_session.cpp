/*
 * Takes an engine view and a tunnel controller through start-up and shutdown on behalf of a
 * window. start() has to succeed before showOnFirstFrame(), which uses the view controller without
 * a check. The tunnel controller must not be null, because the destructor calls it even if start()
 * never ran.
 */
#include "common/engine_view_session.h"

#include <utility>

namespace quillmere::host {

EngineViewSession::EngineViewSession(const EngineSettings& settings,
                                     std::unique_ptr<TunnelController> tunnel)
    : _settings(settings), _tunnel(std::move(tunnel)) {}

EngineViewSession::~EngineViewSession() {
    if (_tunnel->tunnelActive()) {
        _tunnel->tearDownOnExit(kDestructorTeardownText);
    }
    // The tunnel controller goes before the engine, whose messenger it was given in start().
    _tunnel.reset();
    _viewController.reset();
}

QuillmereView* EngineViewSession::start(int width, int height) {
    _viewController.reset(
        QuillmereViewControllerCreate(width, height, &_settings.projectSettings()));
    if (!_viewController) {
        return nullptr;
    }
    QuillmereEngine* engine = QuillmereViewControllerGetEngine(_viewController.get());
    QuillmereView* view = QuillmereViewControllerGetView(_viewController.get());
    if (!engine || !view) {
        return nullptr;
    }
    // The host has no native plugins of its own to register with the engine.
    _tunnel->registerChannel(QuillmereEngineGetMessenger(engine));
    // Each of these calls returns after its work is done, so an orphaned tunnel has been dealt
    // with before the caller gets the view.
    _tunnel->reportWireGuardPresence();
    _tunnel->removeOrphanedTunnel();
    return view;
}

void EngineViewSession::showOnFirstFrame(void (*onFirstFrame)(void*), void* context) {
    QuillmereEngine* engine = QuillmereViewControllerGetEngine(_viewController.get());
    // Set before the redraw is requested, so the requested frame cannot be drawn without the
    // callback in place.
    QuillmereEngineSetNextFrameCallback(engine, onFirstFrame, context);
    QuillmereViewControllerForceRedraw(_viewController.get());
}

void EngineViewSession::stop() {
    // The engine's view belongs to the engine, which deletes it with the controller.
    _viewController.reset();
    if (_tunnel->tunnelActive()) {
        _tunnel->tearDownOnExit(kOnDestroyTeardownText);
    }
}

}  // namespace quillmere::host
