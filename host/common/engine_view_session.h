#pragma once

#include "common/engine_settings.h"
#include "common/tunnel_controller.h"

#include <quillmere/tunnel/tunnel_service.h>

#include <quillmere_engine.h>

#include <memory>
#include <string_view>

namespace quillmere::host {

// The steps every host window takes around the engine's view, in their fixed order: engine
// and view, tunnel channel, WireGuard presence, orphan removal, first frame; and on the way
// out, engine first and then an active tunnel. Each platform's window adds only how it
// embeds the view.
class EngineViewSession {
public:
    // Log lines of the two teardowns of an active tunnel.
    static constexpr std::string_view kOnDestroyTeardownText = tunnel::kOnDestroyTeardownText;
    static constexpr std::string_view kDestructorTeardownText = tunnel::kDestructorTeardownText;

    EngineViewSession(const EngineSettings& settings, std::unique_ptr<TunnelController> tunnel);
    // Tears down a tunnel still active, then releases the engine.
    ~EngineViewSession();

    EngineViewSession(const EngineViewSession&) = delete;
    EngineViewSession& operator=(const EngineViewSession&) = delete;

    // Starts the engine with a view of the given physical size and runs the start-up steps of
    // the tunnel controller. The view, or null when the engine could not start.
    QuillmereView* start(int width, int height);

    // Asks the engine for a frame and calls onFirstFrame(context) once it has drawn it.
    void showOnFirstFrame(void (*onFirstFrame)(void*), void* context);

    // Stops the engine, then tears down an active tunnel.
    void stop();

private:
    struct ViewControllerDeleter {
        void operator()(QuillmereViewController* controller) const {
            QuillmereViewControllerDestroy(controller);
        }
    };
    using ViewControllerPtr = std::unique_ptr<QuillmereViewController, ViewControllerDeleter>;

    EngineSettings _settings;
    ViewControllerPtr _viewController;
    std::unique_ptr<TunnelController> _tunnel;
};

}  // namespace quillmere::host
