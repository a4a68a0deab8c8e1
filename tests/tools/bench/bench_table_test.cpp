/*
 * Checks how BenchTable turns measurements into a Markdown table. A row goes in through add and
 * comes back as one line of markdown(), while number and bareText are static helpers tested on
 * their own.
 */
#include "bench_table.h"

#include <gtest/gtest.h>

namespace quillmere::bench {
namespace {

struct RowCase {
    const char* name;
    // Filled in the order name, unit, goal, bare text, note and an optional summary, whose own
    // order is median, min, max, count.
    BenchTable::Row row;
    const char* line;
};

class BenchTableRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(BenchTableRowTest, OneLineUnderTheHeader) {
    BenchTable table;
    table.add(GetParam().row);
    // Comparing the whole text also pins the header, so a new or moved column breaks these cases
    // on purpose.
    EXPECT_EQ(table.markdown(),
              std::string("| measure | median | range | runs | goal | bare | note |\n"
                          "|---|---|---|---|---|---|---|\n") +
                  GetParam().line + "\n");
}

// A summary of {389, 353, 481, 7} with unit ms becomes "389 ms | 353–481 | 7". Without a summary
// the median reads n/a, range and runs stay blank, and an empty note becomes "not measured", while
// a given note is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, BenchTableRowTest,
    testing::Values(
        RowCase{"measured",
                {"start-up to first frame", "ms", "≤ 300 ms", "", "process start → window exposed",
                 SampleSet::Summary{389, 353, 481, 7}},
                "| start-up to first frame | 389 ms | 353–481 | 7 | ≤ 300 ms |  | process start → "
                "window exposed |"},
        RowCase{"fractions_as_printf_g",
                {"counters tick, own CPU", "ms", "≤ 5 ms", "", "",
                 SampleSet::Summary{1.505, 1.2, 6.93, 10}},
                "| counters tick, own CPU | 1.505 ms | 1.2–6.93 | 10 | ≤ 5 ms |  |  |"},
        RowCase{"with_bare",
                {"connect overhead", "ms", "≤ 1.2 × bare", "471 ms (431–544)", "1.39 × bare",
                 SampleSet::Summary{656, 538, 755, 5}},
                "| connect overhead | 656 ms | 538–755 | 5 | ≤ 1.2 × bare | 471 ms (431–544) | "
                "1.39 × bare |"},
        RowCase{"not_measured",
                {"CPU at rest, disconnected (5 s)", "%", "≤ 0.2 %", "", "", std::nullopt},
                "| CPU at rest, disconnected (5 s) | n/a | | | ≤ 0.2 % |  | not measured |"},
        RowCase{"not_run_keeps_its_note",
                {"soak: RSS growth", "MB", "≤ 2 MB, nothing left", "", "not run", std::nullopt},
                "| soak: RSS growth | n/a | | | ≤ 2 MB, nothing left |  | not run |"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    double value;
    const char* text;
};

class BenchTableNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(BenchTableNumberTest, WrittenAsPrintfG) {
    EXPECT_EQ(BenchTable::number(GetParam().value), GetParam().text);
}

// Six significant digits are kept, as %g does, so 1234567 turns into 1.23457e+06.
INSTANTIATE_TEST_SUITE_P(Cases, BenchTableNumberTest,
                         testing::Values(NumberCase{2, "2"}, NumberCase{0.03, "0.03"},
                                         NumberCase{64.4, "64.4"},
                                         NumberCase{1234567, "1.23457e+06"},
                                         NumberCase{-0.5, "-0.5"}));

TEST(BenchTableTest, BareColumnShowsMedianAndRange) {
    // The fourth number, the sample count, does not appear in the text.
    EXPECT_EQ(BenchTable::bareText({471, 431, 544, 5}), "471 ms (431–544)");
}

}  // namespace
}  // namespace quillmere::bench
