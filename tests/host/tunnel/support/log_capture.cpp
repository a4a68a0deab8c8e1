/*
 * Takes over the standard error stream through GoogleTest and looks for whole log lines in the
 * text. GoogleTest allows one such capture at a time, so two LogCapture objects must not capture
 * together.
 */
#include "log_capture.h"

#include <gtest/gtest.h>

#include "quillmere/tunnel/native_log.h"

namespace quillmere::tunnel::test_support {

LogCapture::LogCapture() {
    ::testing::internal::CaptureStderr();
}

LogCapture::~LogCapture() {
    // Ends a capture the test never read, so that the next one can start.
    text();
}

const std::string& LogCapture::text() {
    if (_capturing) {
        _text = ::testing::internal::GetCapturedStderr();
        _capturing = false;
    }
    return _text;
}

std::string LogLine(std::string_view text) {
    return std::string(kNativeLogPrefix) + std::string(text) + "\n";
}

namespace {

std::size_t FindLine(const std::string& log, std::string_view text, std::size_t from) {
    const std::string line = LogLine(text);
    std::size_t at = log.find(line, from);
    // The line's own line feed fixes its end; this fixes its start, passing over matches in
    // mid-line.
    while (at != std::string::npos && at != 0 && log[at - 1] != '\n') {
        at = log.find(line, at + 1);
    }
    return at;
}

}  // namespace

bool HasLogLine(const std::string& log, std::string_view text) {
    return FindLine(log, text, 0) != std::string::npos;
}

bool HasLogLinesInOrder(const std::string& log, std::initializer_list<std::string_view> texts) {
    std::size_t from = 0;
    for (std::string_view text : texts) {
        const std::size_t at = FindLine(log, text, from);
        if (at == std::string::npos) {
            return false;
        }
        // Moving past the match makes a repeated text need a second line: for {"a", "a"}, a first
        // match at 0 continues from 1.
        from = at + 1;
    }
    return true;
}

}  // namespace quillmere::tunnel::test_support
