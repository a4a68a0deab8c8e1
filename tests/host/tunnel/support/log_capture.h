#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillmere::tunnel::test_support {

// Captures what the host logs to the standard error stream while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Stops capturing (once) and returns everything written.
    const std::string& text();

private:
    bool _capturing = true;
    std::string _text;
};

// The complete log line for a text, prefix and line feed included.
std::string LogLine(std::string_view text);
// True when the log holds the line as a whole line.
bool HasLogLine(const std::string& log, std::string_view text);
// True when the log holds these lines in this order.
bool HasLogLinesInOrder(const std::string& log, std::initializer_list<std::string_view> texts);

}  // namespace quillmere::tunnel::test_support
