/*
 * Drives the clock with a hand-set time source captured by reference, so phases are checked
 * without waiting.
 */
#include "app/ui/phase_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(PhaseClockTest, PhaseRunsZeroToOneOverThePeriodAndWraps) {
    // A start away from zero shows that the phase is measured from start(), not from the source's
    // origin.
    std::chrono::nanoseconds now = 5s;
    PhaseClock clock(3000ms, [&now] { return now; });
    EXPECT_EQ(clock.phase(), 0) << "before the start";
    clock.start();
    // The last row is ten full periods plus 300 ms, and 300 / 3000 = 0.1.
    const struct {
        std::chrono::milliseconds after;
        double phase;
    } cases[] = {{0ms, 0},    {750ms, 0.25},  {1500ms, 0.5}, {2250ms, 0.75},
                 {3000ms, 0}, {3750ms, 0.25}, {30300ms, 0.1}};
    for (const auto& c : cases) {
        now = 5s + c.after;
        EXPECT_NEAR(clock.phase(), c.phase, 1e-9) << c.after.count();
    }
}

TEST(PhaseClockTest, StartingAgainDoesNotResetThePhase) {
    std::chrono::nanoseconds now = 0s;
    PhaseClock clock(3000ms, [&now] { return now; });
    clock.start();
    now = 1500ms;
    clock.start();
    // 1500 / 3000 = 0.5; a restart would give 0.
    EXPECT_NEAR(clock.phase(), 0.5, 1e-9);
}

}  // namespace
