#pragma once

#include <cstdint>
#include <string_view>

#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

struct TunnelStats {
    std::int64_t bytesUp = 0;    // sent through the tunnel
    std::int64_t bytesDown = 0;  // received through the tunnel
    // The peer's latest handshake, seconds since the epoch; 0 while there has been none.
    std::int64_t latestHandshake = 0;
};

// Reads the counters from the running tunnel's dump. A failed dump means the tunnel is gone:
// tunnel active is cleared. The dump holds the private key and is never logged.
void ReadTunnelStats(TunnelState& state, TunnelStats& stats);

// Takes the counters and the latest handshake from the peer lines of a dump (the first line, the
// interface's, is skipped); fields that are not numbers leave a counter as it is.
void ParseTunnelDump(std::string_view dump, TunnelStats& stats);

}  // namespace quillmere::tunnel
