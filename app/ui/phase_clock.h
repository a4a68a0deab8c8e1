#pragma once

#include <chrono>
#include <functional>
#include <optional>

// A repeating 0 -> 1 phase on a monotonic clock: phase() = (time since start / period) mod 1.
// Nothing ticks: readers compute the phase when they paint, so a still widget costs nothing.
// Tests inject the clock.
class PhaseClock {
public:
    using Source = std::function<std::chrono::nanoseconds()>;

    explicit PhaseClock(std::chrono::milliseconds period, Source now = steadyNow);

    // Starts the phase at 0; later calls change nothing (a running phase is never reset).
    void start();
    bool started() const { return _start.has_value(); }
    // 0 before the start.
    double phase() const;
    void setSource(Source now);

    static std::chrono::nanoseconds steadyNow();

private:
    std::chrono::milliseconds _period;
    Source _now;
    std::optional<std::chrono::nanoseconds> _start;
};
