#pragma once

#include <cstdint>
#include <optional>

// The transfer counters that the host reads from the tunnel.
struct TunnelStats {
    std::int64_t bytesUp = 0;    // sent through the tunnel
    std::int64_t bytesDown = 0;  // received through the tunnel
    // The peer's latest handshake in seconds since the epoch, 0 before the first; none when
    // the host does not report it.
    std::optional<std::int64_t> latestHandshake = std::nullopt;

    bool operator==(const TunnelStats&) const = default;
};
