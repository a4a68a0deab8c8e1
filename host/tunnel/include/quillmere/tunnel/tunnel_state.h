#pragma once

#include <optional>
#include <string>

#include "quillmere/tunnel/native_string.h"
#include "quillmere/tunnel/tunnel_timings.h"

namespace quillmere::tunnel {

// What the host window keeps for the tunnel controller. Touched only on the tunnel thread.
// The channel object itself belongs to the engine and is kept by the window beside this.
struct TunnelState {
    bool tunnelActive = false;
    NativeString configFilePath;
    // The kill switch as last asked for, and the endpoint of the tunnel asked for last (kept
    // when the tunnel vanishes, cleared by a teardown): with both, the block belongs up.
    bool killSwitch = false;
    // Whether the block lets the local network through, as last asked for.
    bool allowLocalNetwork = false;
    std::string wantedEndpoint;
    // The up tunnel's peer, and the machine's way out it came up on (nullopt where the system
    // follows network changes itself): a change re-applies the endpoint.
    std::string peerPublicKey;
    std::optional<std::string> defaultRoute;
    // Whether the block is in place, and what it lets through (empty where the system blocks
    // by itself).
    bool killSwitchUp = false;
    std::string killSwitchAppliedTo;
    // The endpoint the block was last raised for, as a configuration names it (empty where
    // the system blocks by itself).
    std::string killSwitchEndpoint;
    TunnelTimings timings;
};

}  // namespace quillmere::tunnel
