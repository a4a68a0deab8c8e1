/*
 * Collects benchmark rows in the order they are added and turns them into one Markdown table. A
 * row with a summary shows its figures, and one without shows n/a in their place.
 */
#include "bench_table.h"

#include <cstdio>

namespace quillmere::bench {

void BenchTable::add(Row row) {
    _rows.push_back(std::move(row));
}

std::string BenchTable::markdown() const {
    std::string text =
        "| measure | median | range | runs | goal | bare | note |\n"
        "|---|---|---|---|---|---|---|\n";
    for (const Row& row : _rows) {
        text += line(row) + "\n";
    }
    return text;
}

// Large values go over to exponent form: 1500 gives "1500", but 1234567 gives "1.23457e+06". The
// buffer is far longer than %g's longest result.
std::string BenchTable::number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string BenchTable::bareText(const SampleSet::Summary& bare) {
    return number(bare.median) + " ms (" + number(bare.min) + "–" + number(bare.max) + ")";
}

// A measure without samples keeps its row, so the table always has the same shape.
std::string BenchTable::line(const Row& row) {
    // Seven cells are written here as below, with range and runs left blank, and a note of the
    // row's own goes before "not measured".
    if (!row.summary) {
        return "| " + row.label + " | n/a | | | " + row.goal + " | " + row.bare + " | " +
               (row.note.empty() ? "not measured" : row.note) + " |";
    }
    const SampleSet::Summary& s = *row.summary;
    return "| " + row.label + " | " + number(s.median) + " " + row.unit + " | " + number(s.min) +
           "–" + number(s.max) + " | " + std::to_string(s.count) + " | " + row.goal + " | " +
           row.bare + " | " + row.note + " |";
}

}  // namespace quillmere::bench
