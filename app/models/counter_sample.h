#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// One counters answer of the tunnel, as the health rule reads it.
struct CounterSample {
    using Clock = std::chrono::system_clock;

    Clock::time_point at;  // when the answer arrived
    std::int64_t bytesUp = 0;
    std::int64_t bytesDown = 0;
    // The peer's latest handshake; none when the host does not report it, and the epoch
    // itself while there has been no handshake yet.
    std::optional<Clock::time_point> latestHandshake = std::nullopt;

    bool operator==(const CounterSample&) const = default;
};
