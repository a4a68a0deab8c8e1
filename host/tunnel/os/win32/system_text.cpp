/*
 * Converts text between UTF-16 and UTF-8 and wraps debug output, standard error and sleeping. Both
 * conversions call the system twice, first for the size and then to fill a string of that size.
 */
#include "quillmere/tunnel/os/system_text.h"

#include <windows.h>

#include <cstdio>

namespace quillmere::tunnel::os {

std::optional<std::string> ToUtf8(const NativeString& text) {
    // The system call treats a length of 0 as an error, so empty text must be answered here or it
    // would look like a failure.
    if (text.empty()) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::nullopt;
    }
    // The length was passed explicitly, so size counts no terminator: one UTF-16 unit "é" gives 2
    // bytes.
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                        size, nullptr, nullptr);
    return converted;
}

NativeString FromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // Failure and empty input look alike to the caller here, unlike in ToUtf8, which returns
    // nullopt.
    if (size <= 0) {
        return {};
    }
    std::wstring converted(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                        size);
    return converted;
}

void WriteDebugOutput(std::string_view line) {
    // A string_view need not end in a null character, which OutputDebugStringA requires, hence the
    // copy.
    OutputDebugStringA(std::string(line).c_str());
}

void WriteStandardError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SleepMilliseconds(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

}  // namespace quillmere::tunnel::os
