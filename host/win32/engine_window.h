#pragma once

#include "common/engine_settings.h"
#include "common/engine_view_session.h"
#include "common/tunnel_controller.h"
#include "win32_window.h"

#include <memory>

namespace quillmere::host {

// The host's top-level window: hosts the engine's view, which runs the app module, and wires
// the tunnel controller to it.
class EngineWindow : public Win32Window {
public:
    EngineWindow(const EngineSettings& settings, std::unique_ptr<TunnelController> tunnel);
    ~EngineWindow() override;

protected:
    bool onCreate() override;
    void onDestroy() override;

private:
    static void onFirstFrame(void* window);

    EngineViewSession _session;
};

}  // namespace quillmere::host
