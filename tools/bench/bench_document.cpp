/*
 * Builds the benchmarks text around a newly measured table and carries over the findings from the
 * previous text.
 */
#include "bench_document.h"

namespace quillmere::bench {

std::string BenchDocument::compose(const std::string& intro, const std::string& table,
                                   const std::string& previous) {
    std::string text = "# Benchmarks\n\n" + intro + "\n" + table;
    if (const std::string findings = findingsOf(previous); !findings.empty()) {
        text += "\n" + findings;
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    return text;
}

std::string BenchDocument::findingsOf(const std::string& previous) {
    constexpr std::string_view heading = "## Findings";
    for (std::size_t start = 0; start < previous.size();) {
        // start is at the beginning of a line each time, so the same words further along a line do
        // not count, while a longer line that begins with them does.
        if (previous.compare(start, heading.size(), heading) == 0) {
            return previous.substr(start);
        }
        const auto end = previous.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace quillmere::bench
