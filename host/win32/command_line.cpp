/*
 * Turns the process's wide command line into UTF-8 strings. The system splits the line, then each
 * argument is converted on its own; one that cannot be converted becomes an empty string and still
 * holds its position in the list.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace quillmere::host {

std::string ArgumentToUtf8(std::wstring_view argument) {
    if (argument.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(argument.size());
    // The first call only measures. The length is passed explicitly, so the size includes no
    // terminator and the string needs no trimming for one.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument.data(), wideLength,
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument.data(),
                                            wideLength, utf8.data(), size, nullptr, nullptr);
    if (written <= 0) {
        return {};
    }
    utf8.resize(static_cast<size_t>(written));
    return utf8;
}

std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (argv == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(ArgumentToUtf8(argv[i]));
    }
    // The pointers and their text share one block, freed here once every argument has been copied.
    LocalFree(argv);
    return arguments;
}

std::vector<std::string> CommandLineArguments() {
    return ArgumentsFromCommandLine(GetCommandLineW());
}

}  // namespace quillmere::host
