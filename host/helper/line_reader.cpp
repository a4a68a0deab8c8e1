/*
 * Cuts the bytes of a descriptor into lines. next first looks for a whole line in the buffer and
 * polls and reads only when there is none, so lines that arrived together come out one per call.
 * An oversized line is dropped in pieces, with _skipping remembering that its end is still to
 * come.
 */
#include "line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quillmere::helper {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, because poll would take that as a wait without end.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

LineReader::LineReader(int fd, std::size_t limit) : _fd(fd), _limit(limit) {}

bool LineReader::_takeLine(std::string& line) {
    const auto end = _buffer.find('\n');
    if (end == std::string::npos) {
        // With a limit of 4, "abcde" is dropped here and the following "fg\n" is skipped as the
        // rest of the same line, whereas "abcd\n" still fits.
        if (_buffer.size() > _limit) {
            _buffer.clear();
            _skipping = true;
        }
        return false;
    }
    if (_skipping || end > _limit) {
        _buffer.erase(0, end + 1);
        _skipping = false;
        _skippedLine = true;
        // True without touching line: next sees _skippedLine and reports tooLong instead.
        return true;
    }
    line.assign(_buffer, 0, end);
    _buffer.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// Never more than a line at the limit and its line feed is held: what would go beyond is left
// in the pipe until the buffer has been looked at.
std::size_t LineReader::_readSize(std::size_t chunk) const {
    // At least 1, since a read of zero bytes would return 0 and look like the end of input.
    const std::size_t room = _limit + 1 > _buffer.size() ? _limit + 1 - _buffer.size() : 1;
    return std::min(chunk, room);
}

LineReader::Status LineReader::next(std::string& line, int timeoutMs, int stopFd) {
    // One deadline for the whole call, so input that trickles in without a line feed does not
    // extend the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (_takeLine(line)) {
            if (_skippedLine) {
                _skippedLine = false;
                return Status::tooLong;
            }
            return Status::line;
        }
        pollfd entries[2] = {{_fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready =
            ::poll(entries, stopFd < 0 ? 1 : 2, timeoutMs < 0 ? -1 : RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return Status::timedOut;
        }
        // Checked before reading, so a stop wins when both descriptors are ready. Whole lines
        // already in the buffer are still handed out first.
        if (ready > 0 && stopFd >= 0 && (entries[1].revents & POLLIN) != 0) {
            return Status::interrupted;
        }
        char chunk[4096];
        const ssize_t count = ready < 0 ? -1 : ::read(_fd, chunk, _readSize(sizeof chunk));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Bytes left without a line feed at the end of input are not returned as a line.
        if (count <= 0) {
            return Status::endOfInput;
        }
        _buffer.append(chunk, static_cast<std::size_t>(count));
        _peak = std::max(_peak, _buffer.size());
    }
}

}  // namespace quillmere::helper
