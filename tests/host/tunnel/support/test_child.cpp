// A child process with known behaviour for the command runner's tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#else
// POSIX leaves declaring this variable to the program.
extern char** environ;
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // Byte-exact output, as the tools we stand in for write it.
    _setmode(_fileno(stdout), _O_BINARY);
    // In text mode Windows would turn "out\n" into "out\r\n".
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // The first argument picks the behaviour; without one the mode is empty, matches nothing and
    // ends in code 64.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "print-both") {
        std::fputs("out\n", stdout);
        // A piped stdout is buffered, so without this flush "out" could come after "err" when both
        // streams share one pipe.
        std::fflush(stdout);
        std::fputs("err\n", stderr);
        std::fflush(stderr);
        return 3;
    }
    if (mode == "print-control") {
        // These bytes must stay equal to those in PrintControlOutput.
        std::fputs("Error: invalid address \"\x1b[2J10.0.0.1\x7f\"\r\n[Quillmere Native] forged\n",
                   stdout);
        return 1;
    }
    if (mode == "exit" && argc > 2) {
        return std::atoi(argv[2]);
    }
    // Each line is 72 characters and a line feed, so 3000 lines make 219000 bytes. A parent that
    // waits for the exit without reading leaves this loop blocked on a full pipe.
    if (mode == "large" && argc > 2) {
        const int lines = std::atoi(argv[2]);
        for (int i = 0; i < lines; ++i) {
            std::fputs("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n",
                       stdout);
        }
        return 0;
    }
#ifdef _WIN32
    // Starts a copy of itself that hangs, prints its process id, then hangs too.
    if (mode == "spawn-hang") {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        // The quotes keep a path with spaces in one piece; CreateProcessW may write to this
        // buffer, hence data() on a non-const string.
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" hang";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process)) {
            return 65;
        }
        // The id is that of the copy, not of this process, and is flushed because the sleep would
        // hold it back.
        std::printf("%lu\n", static_cast<unsigned long>(process.dwProcessId));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    // Whether a handle value of the parent is open here: "open" or "closed".
    if (mode == "handle-state" && argc > 2) {
        // An inherited handle keeps its value in the child, so the parent can pass the number in
        // decimal and learn whether it came across.
        const auto value = static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10));
        DWORD flags = 0;
        const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
        std::fputs(open ? "open\n" : "closed\n", stdout);
        return 0;
    }
#else
    if (mode == "env") {
        std::printf("cwd=%s\n", std::filesystem::current_path().c_str());
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::printf("%s\n", *entry);
        }
        return 0;
    }
#endif
    if (mode == "hang") {
        std::fputs("started\n", stdout);
        // Flushed before the sleep, so a parent that kills this process still receives the line.
        // The sleep is bounded, so a forgotten child ends by itself after a minute.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    // Also reached when a mode lacks its argument, such as "exit" without a code.
    return 64;
}
