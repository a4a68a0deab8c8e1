/*
 * Feeds short series of traffic counters to a rule that judges the health of a connection, and
 * compares the verdict with the expected one. Compact rows of whole seconds and byte counts are
 * expanded into samples with absolute times, all relative to one fixed moment of connecting. No
 * real clock is read, so the limits can be approached to the second. The series come in
 * neighbouring pairs, one just inside a limit and one just past it.
 */
#include "app/models/health_rule.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Clock = HealthRule::Clock;
using std::chrono::seconds;

// A fixed moment far from the clock's epoch. The epoch value itself stands for a handshake that
// has not happened yet, so times built from this base cannot be mistaken for it.
const Clock::time_point kConnectedAt = Clock::time_point(seconds(1'700'000'000));

// A counters answer `at` seconds after connecting; a handshake `ago` seconds before it, or
// none yet, or not reported.
struct Row {
    int at;
    std::int64_t up;
    std::int64_t down;
    // Rows that leave this out get a handshake one second old, so series about traffic alone never
    // trip the handshake rule.
    std::optional<int> handshakeAgo = 1;
};
// Negative one is a marker and not an age; samplesOf must recognise it before it does any
// arithmetic with the value.
constexpr std::optional<int> kNoneYet = -1;
// An empty optional leaves the sample's handshake field as CounterSample initialises it, which
// differs from the marker above: after 60 s without a report the verdict is still good, while none
// yet is a fault from 15 s on.
constexpr std::optional<int> kNotReported = std::nullopt;

// Keeps the order of the rows, which are written oldest first. An empty list gives an empty deque,
// the input for the case where no sample has arrived yet.
std::deque<CounterSample> samplesOf(const std::vector<Row>& rows) {
    std::deque<CounterSample> samples;
    for (const Row& row : rows) {
        CounterSample sample;
        sample.at = kConnectedAt + seconds(row.at);
        sample.bytesUp = row.up;
        sample.bytesDown = row.down;
        // This test comes first because the marker is also a filled optional: in the branch below
        // it would give sample.at minus negative one second, a handshake one second in the future.
        // Comparing an empty optional with the marker is false, so unreported rows pass through
        // both branches untouched.
        if (row.handshakeAgo == kNoneYet) {
            sample.latestHandshake = Clock::time_point();
        } else if (row.handshakeAgo) {
            // The age counts back from the sample and not from connecting. A row at 303 with age
            // 180 means a handshake 123 s after connecting, and a row at 0 with the default age
            // gives one a second before it.
            sample.latestHandshake = sample.at - seconds(*row.handshakeAgo);
        }
        samples.push_back(sample);
    }
    return samples;
}

// The name becomes the suffix of the generated test, so it has to be unique in the list and made
// of letters and digits. The expected verdict is for the whole series as seen at its last row.
struct HealthCase {
    const char* name;
    std::vector<Row> rows;
    ConnectionHealth expected;
};

class HealthRuleTest : public ::testing::TestWithParam<HealthCase> {};

// Handshake limits traced from the series: with none yet, a last sample at 12 s is good and one at
// 15 s is noHandshake; an age of 180 s is good and 181 s is noHandshake. Where both faults apply,
// as with a handshake 191 s old and received bytes stuck at 600, noHandshake is the verdict.
TEST_P(HealthRuleTest, JudgesTheSeries) {
    // Traffic limits traced from the series: received bytes last rise at 3 s while sending goes
    // on; ending at 18 s is good, ending at 21 s is noTraffic, and a rise from 1500 to 1600 at 24
    // s makes it good again. Silence alone is no fault: one 32-byte step in sent bytes followed by
    // 21 idle seconds stays good. Comparing texts makes a failure print the verdict's name.
    EXPECT_EQ(toString(HealthRule::judge(samplesOf(GetParam().rows), kConnectedAt)),
              std::string(toString(GetParam().expected)));
}

// Samples come every 3 s, as the app polls.
INSTANTIATE_TEST_SUITE_P(
    Series, HealthRuleTest,
    ::testing::Values(HealthCase{"NoSamplesYet", {}, ConnectionHealth::good},
                      HealthCase{"TrafficBothWays",
                                 {{3, 100, 100},
                                  {6, 200, 300},
                                  {9, 300, 500},
                                  {12, 400, 700},
                                  {15, 500, 900},
                                  {18, 600, 1100},
                                  {21, 700, 1300}},
                                 ConnectionHealth::good},
                      HealthCase{"NoHandshakeYetAfter12s",
                                 {{3, 148, 0, kNoneYet},
                                  {6, 296, 0, kNoneYet},
                                  {9, 444, 0, kNoneYet},
                                  {12, 592, 0, kNoneYet}},
                                 ConnectionHealth::good},
                      HealthCase{"NoHandshakeYetAfter15s",
                                 {{3, 148, 0, kNoneYet},
                                  {6, 296, 0, kNoneYet},
                                  {9, 444, 0, kNoneYet},
                                  {12, 592, 0, kNoneYet},
                                  {15, 740, 0, kNoneYet}},
                                 ConnectionHealth::noHandshake},
                      HealthCase{"HandshakeNotReported",
                                 {{51, 0, 0, kNotReported},
                                  {54, 0, 0, kNotReported},
                                  {57, 0, 0, kNotReported},
                                  {60, 0, 0, kNotReported}},
                                 ConnectionHealth::good},
                      HealthCase{"HandshakeOf180sIsStillGood",
                                 {{300, 5000, 6000, 177}, {303, 5100, 6100, 180}},
                                 ConnectionHealth::good},
                      HealthCase{"HandshakeOlderThan180s",
                                 {{300, 5000, 6000, 178}, {303, 5100, 6100, 181}},
                                 ConnectionHealth::noHandshake},
                      HealthCase{"NoHandshakeWinsOverNoTraffic",
                                 {{200, 1000, 500, 170},
                                  {203, 1500, 600, 173},
                                  {206, 2000, 600, 176},
                                  {209, 2500, 600, 179},
                                  {212, 3000, 600, 182},
                                  {215, 3500, 600, 185},
                                  {218, 4000, 600, 188},
                                  {221, 4500, 600, 191}},
                                 ConnectionHealth::noHandshake},
                      // The server stops answering after the sample at 3 s; pings go on.
                      HealthCase{"CutSeen18sAfterTheLastAnswerIsNotYetAFault",
                                 {{0, 1000, 1000},
                                  {3, 2000, 1500},
                                  {6, 3000, 1500},
                                  {9, 4000, 1500},
                                  {12, 5000, 1500},
                                  {15, 6000, 1500},
                                  {18, 7000, 1500}},
                                 ConnectionHealth::good},
                      HealthCase{"CutSeen21sAfterTheLastAnswer",
                                 {{0, 1000, 1000},
                                  {3, 2000, 1500},
                                  {6, 3000, 1500},
                                  {9, 4000, 1500},
                                  {12, 5000, 1500},
                                  {15, 6000, 1500},
                                  {18, 7000, 1500},
                                  {21, 8000, 1500}},
                                 ConnectionHealth::noTraffic},
                      HealthCase{"AnswersAgainAfterACut",
                                 {{0, 1000, 1000},
                                  {3, 2000, 1500},
                                  {6, 3000, 1500},
                                  {9, 4000, 1500},
                                  {12, 5000, 1500},
                                  {15, 6000, 1500},
                                  {18, 7000, 1500},
                                  {21, 8000, 1500},
                                  {24, 9000, 1600}},
                                 ConnectionHealth::good},
                      HealthCase{"IdleButOurOwnKeepalive",
                                 {{30, 500, 500},
                                  {33, 500, 500},
                                  {36, 532, 500},
                                  {39, 532, 500},
                                  {42, 532, 500},
                                  {45, 532, 500},
                                  {48, 532, 500},
                                  {51, 532, 500},
                                  {54, 532, 500},
                                  {57, 532, 500}},
                                 ConnectionHealth::good},
                      HealthCase{"SentOnlyRecentlyAfterIdleStillAwaitsItsAnswer",
                                 {{30, 500, 500},
                                  {33, 500, 500},
                                  {36, 500, 500},
                                  {39, 500, 500},
                                  {42, 500, 500},
                                  {45, 500, 500},
                                  {48, 900, 500},
                                  {51, 1300, 500}},
                                 ConnectionHealth::good},
                      HealthCase{"OneWayUploadAnsweredByKeepalives",
                                 {{30, 1000, 500},
                                  {33, 9000, 500},
                                  {36, 17000, 532},
                                  {39, 25000, 532},
                                  {42, 33000, 532},
                                  {45, 41000, 564},
                                  {48, 49000, 564},
                                  {51, 57000, 564}},
                                 ConnectionHealth::good}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
