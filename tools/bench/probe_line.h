#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::bench {

// One "[BenchProbe] ..." line of the program's output, as its probe writes them.
struct ProbeLine {
    enum class Kind {
        firstFrame,
        painted,
        busy,
        keyToRepaint,
        clickToRepaint,
        countersTick,
        at,
        notFound
    };

    Kind kind = Kind::busy;
    // firstFrame: ms after process start; busy, keyToRepaint, clickToRepaint, countersTick:
    // the duration.
    double ms = 0;
    // firstFrame: CPU ms to the first frame.
    double cpuMs = 0;
    // busy: the wall clock (ms since the epoch) when the stretch ended.
    double endingAt = 0;
    // at: the screen centre of the control; at, notFound: the query it answers.
    int x = 0;
    int y = 0;
    std::string query;

    // Nothing for any other line. The line may carry anything before the probe's tag.
    static std::optional<ProbeLine> parse(std::string_view line);
};

}  // namespace quillmere::bench
