/*
 * Checks how failed logins block an account or an address for a while, using a clock that moves
 * only when a test moves it. The fixture's fail method records failures, and retryAfter then gives
 * the remaining wait, or nothing when a login may be tried.
 */
#include "login_throttle.h"

#include <gtest/gtest.h>

namespace quillmere::devbackend {
namespace {

using namespace std::chrono_literals;

constexpr LoginThrottle::Limit kAccount{3, 60s};
constexpr LoginThrottle::Limit kAddress{5, 60s};

class LoginThrottleTest : public ::testing::Test {
protected:
    void fail(const std::string& account, const std::string& address, int times = 1) {
        for (int i = 0; i < times; ++i) {
            _throttle.recordFailure(account, address);
        }
    }

    // Declared before the throttle, whose clock function reads it through this, so it is set
    // before the throttle is built.
    LoginThrottle::Clock::time_point _now = LoginThrottle::Clock::time_point(1000s);
    LoginThrottle _throttle{kAccount, kAddress, [this] { return _now; }};
};

TEST_F(LoginThrottleTest, AnAccountIsBlockedUntilItsOldestFailureLeavesTheWindow) {
    fail("a", "10.0.0.1");
    _now += 10s;
    fail("a", "10.0.0.2", 2);
    // The failures are at 1000, 1010 and 1010 s. The first leaves the window at 1060 s, 50 s from
    // now.
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.3"), 50s);
    EXPECT_EQ(_throttle.retryAfter("b", "10.0.0.3"), std::nullopt);

    _now += 49s + 500ms;
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.3"), 1s) << "rounded up";
    _now += 500ms;
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.3"), std::nullopt);
    // The two later failures are still in the window: one more blocks again.
    fail("a", "10.0.0.3");
    // Now 1060 s: the failures at 1010, 1010 and 1060 s count, and the oldest leaves at 1070 s.
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.3"), 10s);
}

TEST_F(LoginThrottleTest, AnAddressIsBlockedForEveryAccount) {
    for (int i = 0; i < 5; ++i) {
        // Each account fails once, below its limit of three, so only the address can cause the
        // block.
        fail("user" + std::to_string(i), "10.0.0.1");
    }
    EXPECT_EQ(_throttle.retryAfter("someone-else", "10.0.0.1"), 60s);
    EXPECT_EQ(_throttle.retryAfter("someone-else", "10.0.0.2"), std::nullopt);
}

TEST_F(LoginThrottleTest, ASuccessClearsTheAccountButNotTheAddress) {
    fail("a", "10.0.0.1", 3);
    _throttle.recordSuccess("a");
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.2"), std::nullopt);
    fail("a", "10.0.0.1", 2);
    // The address still holds the three failures from before the success, and 3 + 2 reaches its
    // limit of five; the account has only two.
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.1"), 60s);
}

TEST_F(LoginThrottleTest, WhenBothAreBlockedTheLaterEndIsTheWait) {
    fail("a", "10.0.0.2", 3);  // the account until 1060 s
    _now += 30s;
    fail("x", "10.0.0.1", 5);  // the address until 1090 s
    // This address has three failures of five, so only the account's end at 1060 s counts, 30 s
    // from 1030 s.
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.2"), 30s);
    EXPECT_EQ(_throttle.retryAfter("a", "10.0.0.1"), 60s);
}

}  // namespace
}  // namespace quillmere::devbackend
