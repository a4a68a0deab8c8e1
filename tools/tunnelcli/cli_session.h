#pragma once

#include <string>
#include <string_view>

#include "quillmere/tunnel/tunnel_state.h"
#include "quillmere/tunnel/tunnel_worker.h"

namespace quillmere::tunnelcli {

// One run of the diagnostic tool: the tunnel state lives as long as the session, and every
// call is served by the host's handler on the tunnel thread, one at a time.
class CliSession {
public:
    explicit CliSession(tunnel::TunnelState& state);

    // The start-up checks the host runs when its window is created.
    void runStartupChecks(bool removeOrphanedTunnel);
    // Answers one input line with one output line (without its line feed).
    std::string handleLine(std::string_view line);
    // At end of input: tears an active tunnel down, as the host does when its window goes.
    void finish();

private:
    tunnel::TunnelState& _state;
    tunnel::TunnelWorker _worker;
};

}  // namespace quillmere::tunnelcli
