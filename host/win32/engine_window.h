#pragma once

#include "common/engine_settings.h"
#include "common/tunnel_controller.h"
#include "win32_window.h"

#include <quillmere_engine.h>

#include <memory>

namespace quillmere::host {

// The host's top-level window: hosts the engine's view, which runs the app module, and wires
// the tunnel controller to it.
class EngineWindow : public Win32Window {
public:
    EngineWindow(const EngineSettings& settings, std::unique_ptr<TunnelController> tunnel);
    ~EngineWindow() override;

    // Log lines of the two teardowns of an active tunnel.
    static constexpr std::string_view kOnDestroyTeardownText =
        "OnDestroy: Tearing down active tunnel";
    static constexpr std::string_view kDestructorTeardownText =
        "Destructor: cleaning up active tunnel";

protected:
    bool onCreate() override;
    void onDestroy() override;

private:
    struct ViewControllerDeleter {
        void operator()(QuillmereViewController* controller) const {
            QuillmereViewControllerDestroy(controller);
        }
    };
    using ViewControllerPtr = std::unique_ptr<QuillmereViewController, ViewControllerDeleter>;

    static void onFirstFrame(void* window);

    EngineSettings _settings;
    ViewControllerPtr _viewController;
    std::unique_ptr<TunnelController> _tunnel;
};

}  // namespace quillmere::host
