#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::bench {

// The lines of a process's output, each with the wall clock (ms since the epoch) when it
// arrived; filled by a reader thread and looked at by the bench.
class StampedLines {
public:
    struct Line {
        double stampMs = 0;
        std::string text;
    };

    void append(std::string text);
    // Lines containing the text, in order.
    std::vector<Line> matching(std::string_view text) const;
    std::size_t count(std::string_view text) const;
    // Waits until at least `count` lines contain the text; false on time-out.
    bool waitFor(std::string_view text, std::size_t count, std::chrono::milliseconds timeout) const;

    static double nowMs();

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _grown;
    std::vector<Line> _lines;
};

}  // namespace quillmere::bench
