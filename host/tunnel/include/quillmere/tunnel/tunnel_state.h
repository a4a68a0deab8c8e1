#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/tunnel/native_string.h"
#include "quillmere/tunnel/tunnel_timings.h"

namespace quillmere::tunnel {

// The backend the app talks to and the user it talks for: while no tunnel carries them, that
// user's round trips to these addresses are the one thing a block lets out.
struct BackendReach {
    // The signed-in user (the helper's caller), never a value of a call.
    std::uint32_t uid = 0;
    std::string host;
    std::uint16_t port = 0;
    // The host's addresses when it was last resolved; none, nothing is let out.
    std::vector<std::string> addresses;

    bool operator==(const BackendReach&) const = default;
};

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
    // The changes of that way out followed since the tunnel came up, for the counters answer.
    std::int64_t networkChanges = 0;
    // Whether the block is in place, and what it lets through (empty where the system blocks
    // by itself).
    bool killSwitchUp = false;
    std::string killSwitchAppliedTo;
    // "Always require VPN": the block holds whenever no tunnel is up, across restarts and
    // reboots (recorded in lockdownFolder; empty means the system's place).
    bool lockdown = false;
    std::string lockdownFolder;
    BackendReach backend;
    // The endpoint the block was last raised for, as a configuration names it (empty where
    // the system blocks by itself).
    std::string killSwitchEndpoint;
    TunnelTimings timings;
};

}  // namespace quillmere::tunnel
