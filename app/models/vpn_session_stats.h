#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Live statistics of a connection, formatted for display.
class VpnSessionStats {
public:
    using Duration = std::chrono::microseconds;

    // The zero value: no time, no bytes.
    VpnSessionStats() = default;
    VpnSessionStats(Duration duration, std::int64_t bytesUp, std::int64_t bytesDown);

    Duration duration() const { return _duration; }
    std::int64_t bytesUp() const { return _bytesUp; }
    std::int64_t bytesDown() const { return _bytesDown; }

    std::string formattedUp() const;
    std::string formattedDown() const;
    // Hours (not wrapped at 24), minutes and seconds, each at least two digits: "01:02:05".
    std::string formattedDuration() const;

    // 1023 B, 1.5 KB, 1.0 MB, 1.00 GB; the unit is chosen before rounding.
    static std::string _formatBytes(std::int64_t bytes);

    bool operator==(const VpnSessionStats&) const = default;

private:
    Duration _duration{0};
    std::int64_t _bytesUp = 0;
    std::int64_t _bytesDown = 0;
};
