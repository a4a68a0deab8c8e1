/*
 * Checks the parser that turns one line of probe output into a typed record, or into an empty
 * optional when the line has another form. One table pairs accepted lines with the fields they
 * must yield; a second lists lines that must be refused. Fields that a kind of line does not carry
 * are expected to be zero or empty, so a number that lands in the wrong field fails as well.
 */
#include "probe_line.h"

#include <gtest/gtest.h>

namespace quillmere::bench {
namespace {

using Kind = ProbeLine::Kind;

struct ParseCase {
    const char* name;
    const char* line;
    Kind kind;
    double ms;
    double cpuMs;
    // Needs a double: 1765819440123 does not fit a 32-bit int, but lies below 2^53 and is held
    // exactly.
    double endingAt;
    int x;
    int y;
    // All the text after the coordinates or after "not found", with the leading word kept, as in
    // "button CONNECT".
    const char* query;
};

class ProbeLineParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ProbeLineParseTest, ReadsTheProbesLines) {
    const ParseCase& c = GetParam();
    const auto line = ProbeLine::parse(c.line);
    // Stops here on a refused line, since the checks below read through the optional.
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->kind, c.kind);
    EXPECT_DOUBLE_EQ(line->ms, c.ms);
    EXPECT_DOUBLE_EQ(line->cpuMs, c.cpuMs);
    EXPECT_DOUBLE_EQ(line->endingAt, c.endingAt);
    EXPECT_EQ(line->x, c.x);
    EXPECT_EQ(line->y, c.y);
    EXPECT_EQ(line->query, c.query);
}

// Two cases mark the edges: "item " keeps its trailing space, and a stamp in front of the
// [BenchProbe] tag does not prevent a match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeLineParseTest,
    testing::Values(
        ParseCase{"first_frame", "[BenchProbe] first frame 389 ms after process start, 287 ms CPU",
                  Kind::firstFrame, 389, 287, 0, 0, 0, ""},
        ParseCase{"painted",
                  "[BenchProbe] painted on screen 412 ms after process start, 301 ms CPU",
                  Kind::painted, 412, 301, 0, 0, 0, ""},
        ParseCase{"busy", "[BenchProbe] busy 13.2 ms ending at 1765819440123", Kind::busy, 13.2, 0,
                  1765819440123.0, 0, 0, ""},
        ParseCase{"key", "[BenchProbe] key to repaint 2.25 ms", Kind::keyToRepaint, 2.25, 0, 0, 0,
                  0, ""},
        ParseCase{"click", "[BenchProbe] click to repaint 31.07 ms", Kind::clickToRepaint, 31.07, 0,
                  0, 0, 0, ""},
        ParseCase{"tick", "[BenchProbe] counters tick 1.50 ms CPU", Kind::countersTick, 1.5, 0, 0,
                  0, 0, ""},
        ParseCase{"at", "[BenchProbe] at 608 376 button CONNECT", Kind::at, 0, 0, 0, 608, 376,
                  "button CONNECT"},
        ParseCase{"at_with_spaces", "[BenchProbe] at 70 51 text Search servers", Kind::at, 0, 0, 0,
                  70, 51, "text Search servers"},
        ParseCase{"at_any_name", "[BenchProbe] at 700 207 item ", Kind::at, 0, 0, 0, 700, 207,
                  "item "},
        ParseCase{"not_found", "[BenchProbe] not found button Home", Kind::notFound, 0, 0, 0, 0, 0,
                  "button Home"},
        ParseCase{"after_a_stamp", "1765819440.1 [BenchProbe] key to repaint 1 ms",
                  Kind::keyToRepaint, 1, 0, 0, 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class ProbeLineOtherTest : public testing::TestWithParam<const char*> {};

TEST_P(ProbeLineOtherTest, AnyOtherLineIsNotTheProbes) {
    EXPECT_FALSE(ProbeLine::parse(GetParam()).has_value());
}

// Near misses are refused as a whole, not filled in with zeros: a busy line without its number,
// coordinates that are not numbers, and a tag without brackets.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeLineOtherTest,
                         testing::Values("", "[VpnService] Connected. sessionId=abc",
                                         "[BenchProbe] busy ms ending at", "[BenchProbe] hello",
                                         "[BenchProbe] at x y button Home",
                                         "BenchProbe busy 5 ms ending at 1"));

}  // namespace
}  // namespace quillmere::bench
