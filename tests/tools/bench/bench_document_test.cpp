/*
 * Checks two static string functions of BenchDocument: findingsOf cuts the findings section out of
 * an earlier Markdown report, and compose puts that section under a new introduction and table.
 * Both take the previous file as text, and an empty string stands for no file.
 */
#include "bench_document.h"

#include <gtest/gtest.h>

namespace quillmere::bench {
namespace {

struct FindingsCase {
    const char* name;
    const char* previous;
    const char* findings;
};

class BenchDocumentFindingsTest : public testing::TestWithParam<FindingsCase> {};

TEST_P(BenchDocumentFindingsTest, KeepsWhatWasWrittenByHand) {
    EXPECT_EQ(BenchDocument::findingsOf(GetParam().previous), GetParam().findings);
}

// The section starts where a line begins with "## Findings" and runs to the end of the text, so a
// deeper "### More" heading stays inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BenchDocumentFindingsTest,
    testing::Values(FindingsCase{"no_file", "", ""},
                    FindingsCase{"no_findings", "# Benchmarks\n\n| a |\n", ""},
                    FindingsCase{"findings_to_the_end",
                                 "# Benchmarks\n| a |\n\n## Findings\n\n- fast\n### More\n",
                                 "## Findings\n\n- fast\n### More\n"},
                    FindingsCase{"only_at_a_line_start", "text ## Findings\n", ""},
                    FindingsCase{"first_line", "## Findings\nx", "## Findings\nx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BenchDocumentTest, TableThenTheFindingsOfThePreviousFile) {
    // The old table is dropped, and the kept section gains the final newline it lacked.
    EXPECT_EQ(BenchDocument::compose("Measured today.\n", "| t |\n",
                                     "# Benchmarks\n\n| old |\n\n## Findings\n\n- kept"),
              "# Benchmarks\n\nMeasured today.\n\n| t |\n\n## Findings\n\n- kept\n");
    EXPECT_EQ(BenchDocument::compose("Measured today.\n", "| t |\n", ""),
              "# Benchmarks\n\nMeasured today.\n\n| t |\n");
}

}  // namespace
}  // namespace quillmere::bench
