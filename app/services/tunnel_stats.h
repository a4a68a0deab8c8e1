#pragma once

#include <cstdint>

// The transfer counters that the host reads from the tunnel.
struct TunnelStats {
    std::int64_t bytesUp = 0;    // sent through the tunnel
    std::int64_t bytesDown = 0;  // received through the tunnel

    bool operator==(const TunnelStats&) const = default;
};
