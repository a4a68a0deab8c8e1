/*
 * Starts commands with posix_spawnp and either waits for them or talks to them through three
 * pipes. For a piped process, start() creates one reader thread for each output stream, and these
 * fill the stamped lines while the caller writes, signals or polls. The process is reaped in
 * running() or wait(), whichever sees its end first, and _reaped keeps the pid from being used
 * afterwards. closePipes() then ends the readers. Nothing sets _reaped or _stopping back, so one
 * object serves one process.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

extern char** environ;

namespace quillmere::bench {

namespace {

// The result points into the strings of argv, which must outlive it unchanged. The null at the end
// is how exec finds the end of the arguments.
std::vector<char*> pointers(const std::vector<std::string>& argv) {
    std::vector<char*> result;
    for (const std::string& arg : argv) {
        result.push_back(const_cast<char*>(arg.c_str()));
    }
    result.push_back(nullptr);
    return result;
}

// A process ended by a signal has no exit code and gives -1, so callers that compare with 0 count
// it as failed.
int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program is args[0], looked up in PATH when it has no slash, so argv must not be empty. The
// child inherits the bench's environment.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
    pid_t pid = -1;
    auto args = pointers(argv);
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace

ChildProcess::~ChildProcess() {
    // Threads still joinable would end the bench when they are destroyed, so a child left running
    // is killed first and the readers are joined after it.
    if (_pid > 0 && !_reaped) {
        signal(SIGKILL);
        wait();
    }
    closePipes();
}

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::string& workingDirectory) {
    int input[2], output[2], error[2];
    // O_CLOEXEC keeps the original pipe ends out of the child, while the copies made by dup2 below
    // stay open there. Otherwise the child would hold the write end of its own standard input and
    // never see it end.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
        pipe2(error, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }
    _pid = spawn(argv, &actions);
    // The child has its own copies now. The bench must drop its write ends of output and error, or
    // the readers would not see end of file when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    _input = input[1];
    _outReader = std::thread(readLines, output[0], _out.get(), &_stopping);
    _errReader = std::thread(readLines, error[0], _err.get(), &_stopping);
    // The readers run even after a failed spawn: with no writer left they meet end of file at
    // once, close their descriptors and can be joined.
    if (_pid <= 0) {
        closePipes();
        return false;
    }
    return true;
}

bool ChildProcess::running() {
    if (_pid <= 0 || _reaped) {
        return false;
    }
    // WNOHANG returns 0 while the child runs. Once it has ended, this call reaps it and keeps the
    // status, which a later wait() returns without asking the kernel again.
    if (waitpid(_pid, &_status, WNOHANG) == _pid) {
        _reaped = true;
        return false;
    }
    return true;
}

bool ChildProcess::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    return _input >= 0 &&
           ::write(_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::signal(int number) const {
    // After reaping, the kernel may give the pid to another process, so nothing is sent then.
    if (_pid > 0 && !_reaped) {
        ::kill(_pid, number);
    }
}

int ChildProcess::wait() {
    if (_pid > 0 && !_reaped) {
        // A signal to the bench can interrupt the wait, which is then taken up again. The child's
        // standard input stays open until this is over.
        while (waitpid(_pid, &_status, 0) < 0 && errno == EINTR) {
        }
        _reaped = true;
    }
    closePipes();
    return _status;
}

void ChildProcess::closePipes() {
    if (_input >= 0) {
        ::close(_input);
        _input = -1;
    }
    // A grandchild may still hold the pipes (the helper shares the program's standard error);
    // what is there now is read, then the readers stop.
    _stopping = true;
    if (_outReader.joinable()) {
        _outReader.join();
    }
    if (_errReader.joinable()) {
        _errReader.join();
    }
}

void ChildProcess::readLines(int fd, StampedLines* into, const std::atomic<bool>* stopping) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The stop flag is looked at only after 200 ms without data, so output already in the pipe
        // is read first. A closed pipe also wakes poll, and read then returns 0.
        if (::poll(&ready, 1, 200) == 0) {
            if (*stopping) {
                break;
            }
            continue;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // One read may hold several lines or part of one. "ab\ncd" followed by "e\n" appends "ab"
        // and then "cde", with "cd" kept in pending between the reads.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            into->append(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    // The last output may lack its newline and still counts as a line.
    if (!pending.empty()) {
        into->append(pending);
    }
    ::close(fd);
}

int ChildProcess::run(const std::vector<std::string>& argv, bool quiet) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        // The bench's standard output carries the table only.
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    const pid_t pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exitCode(status);
}

// Standard error is read but not returned. Each line gets its newline back, so output that ended
// without one gains it.
std::optional<std::string> ChildProcess::capture(const std::vector<std::string>& argv) {
    ChildProcess process;
    if (!process.start(argv)) {
        return std::nullopt;
    }
    const int status = process.wait();
    if (exitCode(status) != 0) {
        return std::nullopt;
    }
    std::string text;
    for (const auto& line : process.out().matching("")) {
        text += line.text + "\n";
    }
    return text;
}

}  // namespace quillmere::bench
