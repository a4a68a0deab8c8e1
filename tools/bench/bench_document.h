#pragma once

#include <string>

namespace quillmere::bench {

// The benchmarks file: a heading, how and where it was measured, the table, and the findings
// written by hand below a "## Findings" heading, kept when the table is measured again.
class BenchDocument {
public:
    static std::string compose(const std::string& intro, const std::string& table,
                               const std::string& previous);
    // From the "## Findings" line to the end of the previous file; empty without one.
    static std::string findingsOf(const std::string& previous);
};

}  // namespace quillmere::bench
