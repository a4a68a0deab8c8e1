#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::helper {
class LineReader;
}

namespace quillmere::host {

// The tunnel helper as a child process: its standard input and output are pipes to us, its
// standard error is ours, so its log lines land in the host's log unchanged. One line out, one
// line back. Used from one thread at a time.
class HelperProcess {
public:
    struct Launch {
        // The program and its arguments (pkexec and the helper's path, or the helper alone).
        std::vector<std::string> command;
        // The child's environment as "NAME=value"; nullopt: ours.
        std::optional<std::vector<std::string>> environment;
        bool throughPkexec = false;
    };

    static constexpr int kReadyTimeoutMs = 120'000;  // room for a password dialog
    static constexpr int kCallTimeoutMs = 180'000;   // the controller's own steps end well before
    static constexpr int kExitWaitMs = 10'000;

    HelperProcess();
    // Closes the helper's input and gives it time to end.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts the helper and waits for its ready line. False with a reason a user can read.
    bool start(const Launch& launch, std::string& failure);
    bool running() const { return _pid > 0; }
    // The started program's process id (pkexec's, which becomes the helper); -1 when none.
    pid_t pid() const { return _pid; }
    // Sends one line and returns the answer line; nullopt with the reason when the helper
    // stopped or did not answer in time, after which it is no longer running.
    std::optional<std::string> exchange(const std::string& line, std::string& failure,
                                        int timeoutMs = kCallTimeoutMs);
    // Closes the helper's input (it tears down and ends) and waits up to waitMs for its end.
    void stop(int waitMs = kExitWaitMs);

private:
    bool _spawn(const Launch& launch, std::string& failure);
    // Why the helper went away, once it has: its exit code or signal, in words.
    std::string _reapedReason(int waitMs);
    void _closePipes();

    pid_t _pid = -1;
    int _toHelper = -1;
    int _fromHelper = -1;
    bool _throughPkexec = false;
    std::unique_ptr<helper::LineReader> _reader;
};

}  // namespace quillmere::host
