#pragma once

#include <string>

#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

// Once the tunnel is up: remembers the machine's way out that it came up on.
void RememberNetwork(TunnelState& state);

// At each counters read while the tunnel is up: when the machine's way out changed and there is
// one again, the endpoint is resolved again and set on the peer without a reconnect (a new
// network may resolve the name differently, and wg keeps sending to the old address until
// told), and the kill switch follows it. Only logs.
void RefreshEndpointAfterNetworkChange(TunnelState& state);

// Resolves the up tunnel's endpoint again and sets it on the peer now (after a resume), and the
// kill switch follows it. appliedTo is what was set; false with a failure text otherwise.
bool ReapplyEndpointNow(TunnelState& state, std::string& appliedTo, std::string& failureText);

}  // namespace quillmere::tunnel
