#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::devbackend::test_support {

// A temporary folder (0700) removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Runs the real quillmere-devbackend binary and waits for its ready file.
class DevbackendProcess {
public:
    static std::filesystem::path binary();
    static std::filesystem::path seedFile(const std::string& name);

    // Starts the binary with args and a ready file of its own; started() tells whether the
    // ready file came before the process ended or a minute passed.
    explicit DevbackendProcess(std::vector<std::string> args);
    ~DevbackendProcess();
    DevbackendProcess(const DevbackendProcess&) = delete;
    DevbackendProcess& operator=(const DevbackendProcess&) = delete;

    bool started() const { return _port > 0; }
    int port() const { return _port; }
    const std::string& caFile() const { return _caFile; }
    // The token the test switches ask for (from the state folder), empty when there is none.
    std::string controlToken() const;
    const std::string& stdoutText() const { return _stdout; }
    std::string stderrText() const;
    // Where the process was told to write its ready file.
    std::filesystem::path readyFile() const;

    // Sends SIGTERM and gives the exit code (see waitForExit).
    int stop();
    // Waits up to 30 s for the process to end and gives its exit code: -1 when a signal ended
    // it, -9 when it was still running and had to be killed.
    int waitForExit();

private:
    // Whether the process has ended; notes its exit code when it has.
    bool exited();
    void waitUntilReady();
    // What the process has printed so far, without waiting for more.
    void readAvailableOutput();

    TempFolder _logs;
    pid_t _pid = -1;
    int _stdoutFd = -1;
    int _port = 0;
    std::string _caFile;
    std::string _stdout;
    std::optional<int> _exitCode;
};

}  // namespace quillmere::devbackend::test_support
