#pragma once

#include <chrono>
#include <deque>

#include "app/models/connection_health.h"
#include "app/models/counter_sample.h"

// Judges a connected tunnel from its last counter samples (oldest first). The thresholds come
// from what WireGuard itself guarantees of a peer that is alive; see health_rule.cpp.
class HealthRule {
public:
    using Clock = CounterSample::Clock;

    // How many samples the judgement needs at most: with a sample every 3 s, half a minute.
    static constexpr std::size_t kSamplesKept = 10;

    static constexpr std::chrono::seconds kFirstHandshakeWithin{15};
    static constexpr std::chrono::seconds kHandshakeMaxAge{180};
    static constexpr std::chrono::seconds kAnswerWithin{15};
    static constexpr std::int64_t kKeepaliveBytes = 32;

    static ConnectionHealth judge(const std::deque<CounterSample>& samples,
                                  Clock::time_point connectedAt);

private:
    static bool handshakeMissing(const CounterSample& newest, Clock::time_point connectedAt);
    static bool nothingCameBack(const std::deque<CounterSample>& samples);
};
