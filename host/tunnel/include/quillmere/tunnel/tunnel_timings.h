#pragma once

#include <cstdint>

namespace quillmere::tunnel {

// Time-outs and pauses of the tunnel controller, in milliseconds. The defaults are the
// production values; tests shorten them so hangs and pauses don't stretch the suites.
struct TunnelTimings {
    std::uint32_t cleanupTimeoutMs = 15000;
    std::uint32_t installTimeoutMs = 30000;
    std::uint32_t checkTimeoutMs = 10000;
    std::uint32_t uninstallTimeoutMs = 15000;
    std::uint32_t confirmTimeoutMs = 5000;
    std::uint32_t orphanCheckTimeoutMs = 5000;
    std::uint32_t statsTimeoutMs = 5000;
    std::uint32_t pauseAfterCleanupMs = 2000;
    std::uint32_t pauseAfterInstallMs = 2000;
    std::uint32_t pauseBeforeReplaceMs = 1000;
};

}  // namespace quillmere::tunnel
