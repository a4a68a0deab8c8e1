#include "app/models/resume_rule.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ResumeRule::Clock;

const Clock::time_point kResumedAt = Clock::time_point(1'800'000'000s);

struct ResumeCase {
    const char* name;
    std::chrono::seconds sinceResume;
    // Age of the latest handshake at the look; none when the host does not report one.
    std::optional<std::chrono::seconds> handshakeAge;
    bool neverHandshaken;
    bool endpointReapplied;
    ResumeAction expected;
};

class ResumeRuleTest : public testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeRuleTest, DecidesFromTheHandshakeAndTheTimeSinceTheResume) {
    const ResumeCase& c = GetParam();
    ResumeCheck check{.resumedAt = kResumedAt,
                      .now = kResumedAt + c.sinceResume,
                      .latestHandshake = std::nullopt,
                      .endpointReapplied = c.endpointReapplied};
    if (c.neverHandshaken) {
        check.latestHandshake = Clock::time_point();
    } else if (c.handshakeAge) {
        check.latestHandshake = check.now - *c.handshakeAge;
    }
    EXPECT_EQ(ResumeRule::decide(check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ResumeRuleTest,
    testing::Values(
        // A short sleep: the session's keys still hold.
        ResumeCase{"CurrentHandshakeAtOnce", 0s, 30s, false, false, ResumeAction::nothing},
        ResumeCase{"HandshakeAtTheLimit", 0s, 180s, false, false, ResumeAction::nothing},
        ResumeCase{"StaleHandshakeAtOnce", 0s, 181s, false, false, ResumeAction::reapplyEndpoint},
        ResumeCase{"NoHandshakeEver", 0s, std::nullopt, true, false, ResumeAction::reapplyEndpoint},
        ResumeCase{"NotReported", 0s, std::nullopt, false, false, ResumeAction::nothing},
        ResumeCase{"StaleAfterReapplyStillInTime", 8s, 3600s, false, true, ResumeAction::wait},
        ResumeCase{"BackAfterReapply", 6s, 1s, false, true, ResumeAction::nothing},
        ResumeCase{"StaleTenSecondsAfterResume", 10s, 3600s, false, true, ResumeAction::reconnect},
        // The re-apply failed each time (no network yet): the deadline holds all the same.
        ResumeCase{"ReapplyFailedKeepsTrying", 4s, 3600s, false, false,
                   ResumeAction::reapplyEndpoint},
        ResumeCase{"ReapplyFailedUntilTheDeadline", 12s, 3600s, false, false,
                   ResumeAction::reconnect},
        ResumeCase{"BackJustBeforeTheDeadlineCounts", 10s, 2s, false, true, ResumeAction::nothing}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
