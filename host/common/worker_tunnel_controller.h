#pragma once

#include "tunnel_controller.h"

#include <quillmere/engine/basic_method_channel.h>
#include <quillmere/tunnel/tunnel_state.h>
#include <quillmere/tunnel/tunnel_worker.h>

#include <memory>

namespace quillmere::host {

// The tunnel controller on its own thread. The tunnel state is touched only on that thread;
// channel calls are queued there in arrival order and answered from there. The window's
// start-up checks and teardowns wait for their job, so they keep their place in the window's
// steps.
class WorkerTunnelController : public TunnelController {
public:
    WorkerTunnelController();
    // Runs the jobs still queued, then ends the tunnel thread.
    ~WorkerTunnelController() override;

    void registerChannel(QuillmereMessenger* messenger) override;
    void reportWireGuardPresence() override;
    void removeOrphanedTunnel() override;
    void tearDownOnExit(std::string_view logText) override;
    bool tunnelActive() override;

private:
    void _handleCall(const codec::MethodCall& call, std::unique_ptr<codec::MethodResult> result);

    tunnel::TunnelState _state;
    std::unique_ptr<engine::BasicMethodChannel> _channel;
    // Last member: its thread ends before the state it works on goes.
    tunnel::TunnelWorker _worker;
};

}  // namespace quillmere::host
