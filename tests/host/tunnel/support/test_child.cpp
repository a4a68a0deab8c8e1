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
#else
extern char** environ;
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // Byte-exact output, as the tools we stand in for write it.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "print-both") {
        std::fputs("out\n", stdout);
        std::fflush(stdout);
        std::fputs("err\n", stderr);
        std::fflush(stderr);
        return 3;
    }
    if (mode == "exit" && argc > 2) {
        return std::atoi(argv[2]);
    }
    if (mode == "large" && argc > 2) {
        const int lines = std::atoi(argv[2]);
        for (int i = 0; i < lines; ++i) {
            std::fputs("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n",
                       stdout);
        }
        return 0;
    }
#ifndef _WIN32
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
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    return 64;
}
