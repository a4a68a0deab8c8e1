#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sample_set.h"

namespace quillmere::bench {

// The benchmarks' Markdown table: one row per measure with its median, range, number of
// runs, goal, the bare tool's figure and a note.
class BenchTable {
public:
    struct Row {
        std::string label;
        std::string unit;
        std::string goal;
        std::string bare;
        std::string note;
        std::optional<SampleSet::Summary> summary;
    };

    void add(Row row);
    std::string markdown() const;

    // A number as printf's %g writes it (up to six significant digits, no trailing zeros).
    static std::string number(double value);
    // "M ms (MIN–MAX)", for the bare column.
    static std::string bareText(const SampleSet::Summary& bare);

private:
    static std::string line(const Row& row);

    std::vector<Row> _rows;
};

}  // namespace quillmere::bench
