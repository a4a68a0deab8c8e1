/*
 * Checks the statistics kept for named measures: median and range, lookup by name, whether
 * anything outside a given set of names was measured, and rounding. Summaries and rounding are
 * tested as static functions on plain values, the lookups on an object filled through add().
 * Having no samples must give an empty result, not a summary of zeros.
 */
#include "sample_set.h"

#include <gtest/gtest.h>

namespace quillmere::bench {
namespace {

struct SummaryCase {
    const char* name;
    std::vector<double> values;
    double median;
    double min;
    double max;
};

class SampleSetSummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SampleSetSummaryTest, MedianAndRangeOfTheSamples) {
    const SummaryCase& c = GetParam();
    const auto summary = SampleSet::summarise(c.values);
    ASSERT_TRUE(summary.has_value());
    EXPECT_DOUBLE_EQ(summary->median, c.median);
    EXPECT_DOUBLE_EQ(summary->min, c.min);
    EXPECT_DOUBLE_EQ(summary->max, c.max);
    EXPECT_EQ(summary->count, static_cast<int>(c.values.size()));
}

// Values may come in any order. For an even count the median is the mean of the middle pair: {4,
// 1, 3, 10} sorts to 1, 3, 4, 10 and gives (3 + 4) / 2 = 3.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleSetSummaryTest,
    testing::Values(SummaryCase{"one", {4.5}, 4.5, 4.5, 4.5},
                    SummaryCase{"odd_unsorted", {9, 1, 5}, 5, 1, 9},
                    SummaryCase{"even_takes_the_middle_pair", {4, 1, 3, 10}, 3.5, 1, 10},
                    SummaryCase{"repeated", {2, 2, 2, 7}, 2, 2, 7},
                    SummaryCase{"negative_growth", {-0.5, 0.5}, 0, -0.5, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// Asking for a name that was never added is no error; it gives the same empty result as an empty
// list.
TEST(SampleSetTest, AMeasureWithoutSamplesHasNoSummary) {
    SampleSet samples;
    samples.add("startup", 380);
    EXPECT_FALSE(samples.summary("search").has_value());
    EXPECT_FALSE(SampleSet::summarise({}).has_value());
    ASSERT_TRUE(samples.summary("startup").has_value());
    EXPECT_EQ(samples.summary("startup")->count, 1);
}

struct BesidesCase {
    const char* name;
    std::vector<std::string> measured;
    std::set<std::string> besides;
    bool expected;
};

class SampleSetBesidesTest : public testing::TestWithParam<BesidesCase> {};

TEST_P(SampleSetBesidesTest, SaysWhetherAnotherMeasureHasSamples) {
    SampleSet samples;
    for (const auto& measure : GetParam().measured) {
        samples.add(measure, 1);
    }
    EXPECT_EQ(samples.hasAnyBesides(GetParam().besides), GetParam().expected);
}

// Names in the set are ignored: with rss_bare excluded, startup still counts and the answer is
// true. With an empty set, any sample is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleSetBesidesTest,
    testing::Values(BesidesCase{"nothing", {}, {"rss_bare"}, false},
                    BesidesCase{
                        "only_the_named", {"rss_bare", "orb_1x"}, {"rss_bare", "orb_1x"}, false},
                    BesidesCase{"one_other", {"rss_bare", "startup"}, {"rss_bare"}, true},
                    BesidesCase{"none_named", {"tick"}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundCase {
    double value;
    int decimals;
    double expected;
};

class SampleSetRoundTest : public testing::TestWithParam<RoundCase> {};

TEST_P(SampleSetRoundTest, KeepsTheReportedPrecision) {
    EXPECT_DOUBLE_EQ(SampleSet::rounded(GetParam().value, GetParam().decimals),
                     GetParam().expected);
}

// 0.0349 at two decimals is 3.49 hundredths, which gives 0.03. A half goes up, so 1.5 becomes 2.
INSTANTIATE_TEST_SUITE_P(Cases, SampleSetRoundTest,
                         testing::Values(RoundCase{656.4, 0, 656}, RoundCase{64.37, 1, 64.4},
                                         RoundCase{0.0349, 2, 0.03}, RoundCase{1.5, 0, 2}));

}  // namespace
}  // namespace quillmere::bench
