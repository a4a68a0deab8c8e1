/*
 * Keeps a growing list of stamped lines behind one mutex, so a reader thread can append while
 * others search. Queries scan the whole list for a substring, and waitFor sleeps until an append
 * wakes it.
 */
#include "stamped_lines.h"

namespace quillmere::bench {

void StampedLines::append(std::string text) {
    // Taken before the lock, so time spent waiting for the mutex does not shift the stamp.
    const double stamp = nowMs();
    {
        const std::lock_guard lock(_mutex);
        _lines.push_back({stamp, std::move(text)});
    }
    _grown.notify_all();
}

std::vector<StampedLines::Line> StampedLines::matching(std::string_view text) const {
    const std::lock_guard lock(_mutex);
    std::vector<Line> found;
    for (const Line& line : _lines) {
        if (line.text.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::size_t StampedLines::count(std::string_view text) const {
    return matching(text).size();
}

bool StampedLines::waitFor(std::string_view text, std::size_t count,
                           std::chrono::milliseconds timeout) const {
    // The steady clock keeps the time-out unaffected by wall clock changes.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(_mutex);
    for (;;) {
        std::size_t seen = 0;
        for (const Line& line : _lines) {
            seen += line.text.find(text) != std::string::npos ? 1 : 0;
        }
        if (seen >= count) {
            return true;
        }
        // The wait releases the mutex, so append can run; after any wake-up, spurious ones
        // included, the count starts afresh.
        if (_grown.wait_until(lock, deadline) == std::cv_status::timeout) {
            return false;
        }
    }
}

double StampedLines::nowMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

}  // namespace quillmere::bench
