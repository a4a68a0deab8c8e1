#pragma once

#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

// Once the tunnel is up: remembers the machine's way out that it came up on.
void RememberNetwork(TunnelState& state);

// At each counters read while the tunnel is up: when the machine's way out changed and there is
// one again, the endpoint is resolved again and set on the peer without a reconnect (a new
// network may resolve the name differently, and wg keeps sending to the old address until
// told), and the kill switch follows it. Only logs.
void RefreshEndpointAfterNetworkChange(TunnelState& state);

}  // namespace quillmere::tunnel
