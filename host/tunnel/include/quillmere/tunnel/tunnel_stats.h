#pragma once

#include <string_view>

#include "quillmere/contract/tunnel_counters.h"
#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

using contract::TunnelCounters;

// Reads the counters from the running tunnel's dump. A failed dump means the tunnel is gone:
// tunnel active is cleared. The dump holds the private key and is never logged.
void ReadTunnelStats(TunnelState& state, TunnelCounters& stats);

// Takes the counters and the latest handshake from the peer lines of a dump (the first line, the
// interface's, is skipped); fields that are not numbers leave a counter as it is.
void ParseTunnelDump(std::string_view dump, TunnelCounters& stats);

}  // namespace quillmere::tunnel
