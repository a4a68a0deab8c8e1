#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stamped_lines.h"

namespace quillmere::bench {

// A process the bench starts: its standard output and error are read line by line into
// stamped lines as they arrive, and its standard input is a pipe the bench may write to.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when it could not be started.
    bool start(const std::vector<std::string>& argv, const std::string& workingDirectory = {});
    pid_t pid() const { return _pid; }
    bool running();
    bool writeLine(const std::string& line);
    void signal(int number) const;
    // Waits for the end and for the last output line; the exit status as waitpid gives it.
    int wait();

    const StampedLines& out() const { return *_out; }
    const StampedLines& err() const { return *_err; }

    // Runs a command to its end; its exit code, or -1. Output goes where the bench's goes
    // unless `quiet`.
    static int run(const std::vector<std::string>& argv, bool quiet = false);
    // Runs a command and returns its standard output, or nothing when it failed.
    static std::optional<std::string> capture(const std::vector<std::string>& argv);

private:
    static void readLines(int fd, StampedLines* into, const std::atomic<bool>* stopping);
    void closePipes();

    pid_t _pid = -1;
    bool _reaped = false;
    int _status = -1;
    int _input = -1;
    std::atomic<bool> _stopping = false;
    std::unique_ptr<StampedLines> _out = std::make_unique<StampedLines>();
    std::unique_ptr<StampedLines> _err = std::make_unique<StampedLines>();
    std::thread _outReader;
    std::thread _errReader;
};

}  // namespace quillmere::bench
