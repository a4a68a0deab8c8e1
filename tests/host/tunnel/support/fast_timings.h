#pragma once

#include "quillmere/tunnel/tunnel_timings.h"

namespace quillmere::tunnel::test_support {

// Generous time-outs for tools that answer at once, and no pauses.
inline TunnelTimings FastTimings() {
    TunnelTimings timings;
    timings.pauseAfterCleanupMs = 0;
    timings.pauseAfterInstallMs = 0;
    timings.pauseBeforeReplaceMs = 0;
    return timings;
}

}  // namespace quillmere::tunnel::test_support
