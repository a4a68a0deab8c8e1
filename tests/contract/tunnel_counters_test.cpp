/*
 * Pins how tunnel counters turn into an encoded map and back. Writing puts out both byte counters
 * and adds the handshake time and the network changes only when they are set. Reading is lenient:
 * input of the wrong shape gives zeros or absent values instead of an error. A round trip ties the
 * two directions together, and a table of odd answers covers the reader alone.
 */
#include "quillmere/contract/tunnel_counters.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmere::contract {
namespace {

using codec::EncodableList;
using codec::EncodableMap;
using codec::EncodableValue;

// 5000000000 does not fit in 32 bits and would wrap to 705032704, so a narrowing anywhere on the
// way would show.
TEST(TunnelCountersTest, MapHoldsBothCountersAsInt64InKeyOrder) {
    const EncodableValue expected = EncodableMap{
        {"bytesUp", std::int64_t{5000000000}},
        {"bytesDown", std::int64_t{42}},
    };
    EXPECT_EQ((TunnelCounters{5000000000, 42}.toMap()), expected);
}

// A handshake of 0 is a value and is written. Only an absent one leaves the key out, as in the
// test above.
TEST(TunnelCountersTest, HandshakeFollowsTheCountersWhenThereIsOne) {
    const EncodableValue expected = EncodableMap{
        {"bytesUp", std::int64_t{1}},
        {"bytesDown", std::int64_t{2}},
        {"latestHandshake", std::int64_t{0}},
    };
    EXPECT_EQ((TunnelCounters{1, 2, 0}.toMap()), expected);
}

TEST(TunnelCountersTest, NetworkChangesFollowTheHandshake) {
    const EncodableValue expected = EncodableMap{
        {"bytesUp", std::int64_t{1}},
        {"bytesDown", std::int64_t{2}},
        {"latestHandshake", std::int64_t{1700000000}},
        {"networkChanges", std::int64_t{3}},
    };
    EXPECT_EQ((TunnelCounters{1, 2, 1700000000, 3}.toMap()), expected);
}

// The list pairs absent optionals with zero ones, such as {1, 2} and {1, 2, 0}, because the two
// must stay different after a round trip. The 64-bit extremes show that nothing is clipped.
TEST(TunnelCountersTest, MapReadsBackAsTheSameCounters) {
    for (const TunnelCounters& counters :
         {TunnelCounters{}, TunnelCounters{1, 2}, TunnelCounters{INT64_MAX, INT64_MIN},
          TunnelCounters{1, 2, 0}, TunnelCounters{1, 2, 1700000000},
          TunnelCounters{1, 2, 1700000000, 0}, TunnelCounters{1, 2, 1700000000, 4}}) {
        EXPECT_EQ(TunnelCounters::fromMap(counters.toMap()), counters);
    }
}

// Takes any encodable values, so a case can put a null, a double or a string where a counter
// belongs.
EncodableValue countersMap(EncodableValue up, EncodableValue down) {
    return EncodableMap{{"bytesUp", std::move(up)}, {"bytesDown", std::move(down)}};
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. An empty expected value means zero counters and no optionals.
struct ReadCase {
    const char* name;
    EncodableValue answer;
    TunnelCounters expected;
};

class TunnelCountersReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TunnelCountersReadTest, ReadsIntegersAndOtherwiseZeros) {
    EXPECT_EQ(TunnelCounters::fromMap(GetParam().answer), GetParam().expected);
}

// A missing or null counter is 0 and leaves the other alone, but one of a wrong type zeros both: 7
// with "8" gives 0 and 0, and even 7.0 is refused. The handshake is judged apart from the
// counters: null reads as 0, while text reads as absent and keeps bytesUp at 1. When a key appears
// twice, the first one counts.
INSTANTIATE_TEST_SUITE_P(
    Answers, TunnelCountersReadTest,
    ::testing::Values(
        ReadCase{"Int64", countersMap(std::int64_t{7}, std::int64_t{8}), {7, 8}},
        ReadCase{"Int32", countersMap(std::int32_t{7}, std::int32_t{8}), {7, 8}},
        ReadCase{"MissingCountsZero", EncodableMap{{"bytesDown", std::int64_t{8}}}, {0, 8}},
        ReadCase{"NullCountsZero", countersMap(EncodableValue(), std::int64_t{8}), {0, 8}},
        ReadCase{"OneNotAnIntegerZerosBoth", countersMap(std::int64_t{7}, "8"), {}},
        ReadCase{"DoubleZerosBoth", countersMap(7.0, std::int64_t{8}), {}},
        ReadCase{"NotAMap", EncodableList{std::int64_t{7}, std::int64_t{8}}, {}},
        ReadCase{"Null", EncodableValue(), {}},
        ReadCase{"FirstOfTwoKeys",
                 EncodableMap{{"bytesUp", std::int64_t{1}},
                              {"bytesUp", std::int64_t{2}},
                              {"bytesDown", std::int64_t{3}}},
                 {1, 3}},
        ReadCase{"HandshakeWhenGiven",
                 EncodableMap{{"bytesUp", std::int64_t{1}},
                              {"bytesDown", std::int64_t{2}},
                              {"latestHandshake", std::int64_t{1700000000}}},
                 {1, 2, 1700000000}},
        ReadCase{"HandshakeNullIsZero",
                 EncodableMap{{"bytesUp", std::int64_t{1}}, {"latestHandshake", EncodableValue()}},
                 {1, 0, 0}},
        ReadCase{"HandshakeNotAnIntegerIsNone",
                 EncodableMap{{"bytesUp", std::int64_t{1}}, {"latestHandshake", "soon"}},
                 {1, 0, std::nullopt}},
        ReadCase{"NetworkChangesWhenGiven",
                 EncodableMap{{"bytesUp", std::int64_t{1}},
                              {"bytesDown", std::int64_t{2}},
                              {"latestHandshake", std::int64_t{1700000000}},
                              {"networkChanges", std::int64_t{2}}},
                 {1, 2, 1700000000, 2}},
        ReadCase{"NetworkChangesNotAnIntegerAreNone",
                 EncodableMap{{"bytesUp", std::int64_t{1}}, {"networkChanges", "two"}},
                 {1, 0, std::nullopt, std::nullopt}},
        ReadCase{"OtherKeysIgnored",
                 EncodableMap{{"extra", "x"}, {"bytesUp", std::int64_t{1}}},
                 {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::contract
