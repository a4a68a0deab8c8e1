#pragma once

#include <string>

#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

// The privileged side's part of the diagnostics report: whether the tunnel is up, the kill
// switch wanted and in force, the interface, and what `wg show` and the kill switch's own
// table listing print. The tools run with keys hidden; the app redacts the whole report again.
std::string TunnelDiagnostics(const TunnelState& state);

}  // namespace quillmere::tunnel
