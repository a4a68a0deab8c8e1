/*
 * Checks the display texts of a session's duration and byte counters, mostly at the borders where
 * a unit or a digit changes. Bytes step up by factors of 1024 and stop at GB, and durations are
 * cut to whole seconds. The values are passed in directly, so no timer or connection is involved.
 */
#include "app/models/vpn_session_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::seconds;

struct BytesCase {
    std::int64_t bytes;
    const char* text;
};

class FormatBytesTest : public testing::TestWithParam<BytesCase> {};

// The unit follows from the exact count and rounding comes after it: 1048575 is one byte short of
// a megabyte, stays in KB and rounds to 1024.0 KB.
TEST_P(FormatBytesTest, WritesTheUnitChosenBeforeRounding) {
    EXPECT_EQ(VpnSessionStats::_formatBytes(GetParam().bytes), GetParam().text);
}

// KB and MB show one decimal, GB two. The LL suffix matters because 1073741824 times 3 does not
// fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FormatBytesTest,
    testing::Values(BytesCase{0, "0 B"}, BytesCase{1023, "1023 B"}, BytesCase{1024, "1.0 KB"},
                    BytesCase{1536, "1.5 KB"}, BytesCase{1048575, "1024.0 KB"},
                    BytesCase{1048576, "1.0 MB"}, BytesCase{5 * 1048576 + 104858, "5.1 MB"},
                    BytesCase{1073741823, "1024.0 MB"}, BytesCase{1073741824, "1.00 GB"},
                    BytesCase{1073741824LL * 3 / 2, "1.50 GB"},
                    BytesCase{1073741824LL * 2048, "2048.00 GB"}));

struct DurationCase {
    microseconds duration;
    const char* text;
};

class FormattedDurationTest : public testing::TestWithParam<DurationCase> {};

// Fractions of a second are dropped, not rounded: 3599.999999 s reads 00:59:59. Hours never roll
// over into days, so 100 hours take three digits. As a traced case, 3725 s is 1 h, 2 min and 5 s.
TEST_P(FormattedDurationTest, PadsEachPartToTwoDigitsAndKeepsHoursUnwrapped) {
    const VpnSessionStats stats(GetParam().duration, 0, 0);
    EXPECT_EQ(stats.formattedDuration(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, FormattedDurationTest,
    testing::Values(DurationCase{microseconds(0), "00:00:00"},
                    DurationCase{microseconds(999999), "00:00:00"},
                    DurationCase{seconds(59), "00:00:59"}, DurationCase{seconds(3600), "01:00:00"},
                    DurationCase{seconds(3725), "01:02:05"},
                    DurationCase{seconds(3599) + microseconds(999999), "00:59:59"},
                    DurationCase{hours(25), "25:00:00"}, DurationCase{hours(100), "100:00:00"}));

TEST(VpnSessionStatsTest, ZeroValueHasNoTimeAndNoBytes) {
    const VpnSessionStats zero;
    EXPECT_EQ(zero.duration(), microseconds(0));
    EXPECT_EQ(zero.bytesUp(), 0);
    EXPECT_EQ(zero.bytesDown(), 0);
    EXPECT_EQ(zero.formattedUp(), "0 B");
    EXPECT_EQ(zero.formattedDuration(), "00:00:00");
}

TEST(VpnSessionStatsTest, FormatsEachCounterOnItsOwn) {
    // Three different units in one object show that no counter borrows the scale of another.
    const VpnSessionStats stats(seconds(61), 2048, 3 * 1048576);
    EXPECT_EQ(stats.formattedUp(), "2.0 KB");
    EXPECT_EQ(stats.formattedDown(), "3.0 MB");
    EXPECT_EQ(stats.formattedDuration(), "00:01:01");
}

}  // namespace
