#pragma once

#include "quillmere/codec/method_call.h"
#include "quillmere/codec/method_result.h"
#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

// The tunnel channel's method-call handler: establishTunnel, tearDownTunnel, getTunnelStats,
// setKillSwitch, getTunnelDiagnostics.
// Answers every call exactly once, before it returns. Runs on the tunnel thread.
void HandleTunnelCall(TunnelState& state, const codec::MethodCall& call,
                      codec::MethodResult& result);

// The line the host logs once it has registered the handler on the tunnel channel.
void LogTunnelChannelRegistered();

}  // namespace quillmere::tunnel
