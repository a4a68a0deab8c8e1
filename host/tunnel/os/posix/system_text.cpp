/*
 * Handles text, error output and sleeping where native strings are already narrow: conversions are
 * plain copies and debug output is dropped.
 */
#include "quillmere/tunnel/os/system_text.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace quillmere::tunnel::os {

std::optional<std::string> ToUtf8(const NativeString& text) {
    return text;
}

NativeString FromUtf8(std::string_view text) {
    return NativeString(text);
}

void WriteDebugOutput(std::string_view) {}

void WriteStandardError(std::string_view line) {
    // One write for the whole line keeps lines from different threads apart.
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Any other failure gives up on the rest of the line, as there is nowhere left to report
        // it.
        if (written <= 0) {
            return;
        }
        // A write may take only part: after 60 of 100 bytes the loop sends the other 40.
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

void SleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace quillmere::tunnel::os
