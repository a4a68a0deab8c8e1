#pragma once

#include <quillmere_engine.h>

#include <string_view>

namespace quillmere::host {

// What the host window needs of the tunnel controller. Every operation returns after the
// work is done, so the window keeps the order of its creation and destruction steps even
// though the tunnel controller runs on a thread of its own.
class TunnelController {
public:
    virtual ~TunnelController() = default;

    // Creates the tunnel channel on the messenger and installs its method handler.
    virtual void registerChannel(QuillmereMessenger* messenger) = 0;
    // Logs whether the WireGuard tools are installed.
    virtual void reportWireGuardPresence() = 0;
    // Removes a tunnel of the system's name that an earlier run left running.
    virtual void removeOrphanedTunnel() = 0;
    // Tears an active tunnel down with the given log line; nothing when none is active.
    virtual void tearDownOnExit(std::string_view logText) = 0;
    virtual bool tunnelActive() = 0;
};

}  // namespace quillmere::host
