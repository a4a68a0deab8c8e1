#pragma once

#include "quillmere/tunnel/native_string.h"
#include "quillmere/tunnel/tunnel_timings.h"

namespace quillmere::tunnel {

// What the host window keeps for the tunnel controller. Touched only on the tunnel thread.
// The channel object itself belongs to the engine and is kept by the window beside this.
struct TunnelState {
    bool tunnelActive = false;
    NativeString configFilePath;
    TunnelTimings timings;
};

}  // namespace quillmere::tunnel
