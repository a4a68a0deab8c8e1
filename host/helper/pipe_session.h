#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/codec/method_call.h"
#include "quillmere/codec/method_response.h"
#include "quillmere/tunnel/tunnel_service.h"
#include "quillmere/tunnel/tunnel_state.h"
#include "quillmere/tunnel/tunnel_worker.h"

namespace quillmere::helper {

// One run of the tunnel controller behind a pipe (the tunnel helper, the diagnostic tool): the
// tunnel state lives as long as the session, and every call is served by the host's handler on
// the tunnel thread, one at a time. Besides the tunnel channel's methods it serves the host's
// start-up checks and window teardowns (helper_protocol.h).
class PipeSession {
public:
    explicit PipeSession(tunnel::TunnelState& state);

    // The start-up checks the host runs when its window is created.
    void runStartupChecks(bool removeOrphanedTunnel);
    // Answers one input line with one output line (without its line feed).
    std::string handleLine(std::string_view line);
    // At end of input: tears an active tunnel down, as the host does when its window goes.
    void finish(std::string_view logText = tunnel::kOnDestroyTeardownText,
                tunnel::KillSwitchOnExit killSwitch = tunnel::KillSwitchOnExit::lift);

private:
    std::optional<codec::MethodResponse> _handleHostStep(const codec::MethodCall& call);

    tunnel::TunnelState& _state;
    tunnel::TunnelWorker _worker;
};

}  // namespace quillmere::helper
