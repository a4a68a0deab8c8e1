/*
 * Formats a connection's traffic and running time as display text. Byte counts go through
 * _formatBytes, which picks the unit and leaves the division to formatScaled; the duration is
 * split into hours, minutes and seconds, padded by twoDigits.
 */
#include "app/models/vpn_session_stats.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr std::int64_t kKilo = 1024;
constexpr std::int64_t kMega = kKilo * 1024;
constexpr std::int64_t kGiga = kMega * 1024;

// to_chars, not printf: the process locale (set by Qt from the environment) must not turn
// the point into a comma.
std::string formatScaled(std::int64_t bytes, std::int64_t unit, int digits, const char* suffix) {
    char buffer[64];
    const double scaled = static_cast<double>(bytes) / static_cast<double>(unit);
    // to_chars writes no terminating zero, so the text is bounded by the returned end.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, scaled, std::chars_format::fixed, digits).ptr;
    return std::string(buffer, end) + " " + suffix;
}

std::string twoDigits(std::int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(value));
    return buffer;
}

}  // namespace

VpnSessionStats::VpnSessionStats(Duration duration, std::int64_t bytesUp, std::int64_t bytesDown)
    : _duration(duration), _bytesUp(bytesUp), _bytesDown(bytesDown) {}

std::string VpnSessionStats::formattedUp() const {
    return _formatBytes(_bytesUp);
}

std::string VpnSessionStats::formattedDown() const {
    return _formatBytes(_bytesDown);
}

std::string VpnSessionStats::formattedDuration() const {
    // Cuts off the fraction of a second, so 59.9 s shows as 59. For 90061 s the parts are 25, 1501
    // % 60 = 1 and 1: "25:01:01".
    const auto totalSeconds = std::chrono::duration_cast<std::chrono::seconds>(_duration).count();
    const auto hours = totalSeconds / 3600;
    const auto minutes = (totalSeconds / 60) % 60;
    const auto seconds = totalSeconds % 60;
    return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

std::string VpnSessionStats::_formatBytes(std::int64_t bytes) {
    if (bytes < kKilo) {
        return std::to_string(bytes) + " B";
    }
    // 1048575 is still below kMega and becomes "1024.0 KB".
    if (bytes < kMega) {
        return formatScaled(bytes, kKilo, 1, "KB");
    }
    if (bytes < kGiga) {
        return formatScaled(bytes, kMega, 1, "MB");
    }
    return formatScaled(bytes, kGiga, 2, "GB");
}
