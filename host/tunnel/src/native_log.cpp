/*
 * Writes each log line to both the debug output and standard error, and turns native strings into
 * escaped UTF-8 text.
 */
#include "quillmere/tunnel/native_log.h"

#include "quillmere/tunnel/os/system_text.h"

namespace quillmere::tunnel {

void NativeLog(std::string_view text) {
    std::string line;
    line.reserve(kNativeLogPrefix.size() + text.size() + 1);
    line.append(kNativeLogPrefix);
    line.append(text);
    line.push_back('\n');
    os::WriteDebugOutput(line);
    os::WriteStandardError(line);
}

std::string Utf8ForLog(const NativeString& text) {
    if (text.empty()) {
        return {};
    }
    auto converted = os::ToUtf8(text);
    // The text is not empty here, so an empty conversion counts as a failure too.
    if (!converted || converted->empty()) {
        return "<conversion error>";
    }
    return EscapeForLog(*converted);
}

}  // namespace quillmere::tunnel
