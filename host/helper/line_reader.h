#pragma once

#include <cstddef>
#include <string>

namespace quillmere::helper {

// Reads lines from a pipe's descriptor, one call at a time, with an optional deadline. A line
// longer than the limit is read to its end and reported as too long, so one oversized input
// cannot grow the buffer without bound: it never holds more than the limit and a line feed.
class LineReader {
public:
    enum class Status {
        line,         // `line` holds the next line, without its line feed (or "\r\n")
        tooLong,      // the line exceeded the limit; it was skipped
        endOfInput,   // the other end closed the pipe (or reading failed)
        timedOut,     // no whole line within the time given
        interrupted,  // a signal arrived and the caller asked to stop
    };

    static constexpr std::size_t kDefaultLimit = 1024 * 1024;

    explicit LineReader(int fd, std::size_t limit = kDefaultLimit);

    // Waits up to timeoutMs (negative: without a limit) for the next line. When `stopFd` (for
    // example a signalfd) becomes readable first, the wait ends as interrupted.
    Status next(std::string& line, int timeoutMs = -1, int stopFd = -1);

    // The most bytes the buffer has held at once.
    std::size_t peakBuffered() const { return _peak; }

private:
    bool _takeLine(std::string& line);
    std::size_t _readSize(std::size_t chunk) const;

    int _fd;
    std::size_t _limit;
    std::string _buffer;
    bool _skipping = false;
    bool _skippedLine = false;
    std::size_t _peak = 0;
};

}  // namespace quillmere::helper
