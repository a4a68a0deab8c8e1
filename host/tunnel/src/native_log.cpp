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

std::string EscapeForLog(std::string_view value) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped.push_back(kHexDigits[byte >> 4]);
            escaped.push_back(kHexDigits[byte & 0x0F]);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string Utf8ForLog(const NativeString& text) {
    if (text.empty()) {
        return {};
    }
    auto converted = os::ToUtf8(text);
    if (!converted || converted->empty()) {
        return "<conversion error>";
    }
    return *converted;
}

}  // namespace quillmere::tunnel
