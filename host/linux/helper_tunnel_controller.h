#pragma once

#include "common/tunnel_controller.h"
#include "helper_process.h"

#include <quillmere/codec/method_call.h>
#include <quillmere/codec/method_response.h>
#include <quillmere/engine/basic_method_channel.h>
#include <quillmere/tunnel/tunnel_worker.h>

#include <memory>
#include <string>

namespace quillmere::host {

// Linux: the tunnel controller lives in the root helper; this forwards the tunnel channel's
// calls to it over its pipe, one at a time and in arrival order, on a thread of its own so the
// UI never waits for a tool. A helper that cannot be started or that stops answers every call
// with HELPER_UNAVAILABLE; the next call starts it again.
class HelperTunnelController : public TunnelController {
public:
    explicit HelperTunnelController(HelperProcess::Launch launch);
    // Closes the helper's pipe (an active tunnel goes with it) after the queued calls.
    ~HelperTunnelController() override;

    void registerChannel(QuillmereMessenger* messenger) override;
    // Both start-up checks run in the background: the first frame does not wait for pkexec.
    void reportWireGuardPresence() override;
    void removeOrphanedTunnel() override;
    void tearDownOnExit(std::string_view logText) override;
    bool tunnelActive() override;

    // One call through the helper, as the channel's handler makes it. On the helper's thread.
    codec::MethodResponse forward(const codec::MethodCall& call);

private:
    bool _ensureStarted(std::string& failure);
    codec::MethodResponse _exchange(const codec::MethodCall& call);

    HelperProcess::Launch _launch;
    HelperProcess _helper;
    bool _everStarted = false;
    std::unique_ptr<engine::BasicMethodChannel> _channel;
    // Last member: its thread ends before the helper it talks to goes.
    tunnel::TunnelWorker _worker;
};

}  // namespace quillmere::host
