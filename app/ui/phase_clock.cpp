/*
 * Turns the time since a stored start into a repeating fraction, worked out afresh from the clock
 * on each call to phase(). Until start() is called no start is stored and the clock is not read.
 */
#include "app/ui/phase_clock.h"

#include <cmath>

PhaseClock::PhaseClock(std::chrono::milliseconds period, Source now)
    : _period(period), _now(std::move(now)) {}

std::chrono::nanoseconds PhaseClock::steadyNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void PhaseClock::start() {
    if (!_start) {
        _start = _now();
    }
}

void PhaseClock::setSource(Source now) {
    _now = std::move(now);
    // Two clocks may count from different origins, so a running phase restarts at 0 on the new
    // one; a clock not yet started stays so.
    if (_start) {
        _start = _now();
    }
}

double PhaseClock::phase() const {
    if (!_start) {
        return 0;
    }
    const double elapsed = std::chrono::duration<double>(_now() - *_start).count();
    const double period = std::chrono::duration<double>(_period).count();
    // Whole periods drop out: 5 s with a period of 2 s is 2.5 periods, phase 0.5.
    const double phase = std::fmod(elapsed / period, 1.0);
    // fmod keeps the sign of its first operand, so a source that steps back to -0.25 periods gives
    // 0.75.
    return phase < 0 ? phase + 1 : phase;
}
