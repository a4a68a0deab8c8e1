/*
 * Starts the backend binary as a child process, learns its port and CA file, and makes sure it is
 * ended and reaped. The constructor sends stdout to a pipe and stderr to a file, spawns the child,
 * then polls for the ready file while checking that the child is still alive. Both exited and
 * waitForExit may reap the child, and they share _exitCode so that this happens once. The
 * temporary folder holds the ready file and the log, and lasts as long as the object.
 */
#include "devbackend_process.h"

#include "control_token.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quillmere::devbackend::test_support {

namespace fs = std::filesystem;

namespace {

// Generous bound so a stuck start fails the test instead of hanging it.
constexpr auto kStartupLimit = std::chrono::seconds(60);
constexpr auto kExitLimit = std::chrono::seconds(30);
constexpr auto kExitPoll = std::chrono::milliseconds(10);
// Exit code reported when the process had to be killed.
constexpr int kKilled = -9;
constexpr const char* kCaPrefix = "CA certificate: ";
constexpr const char* kReadyFileName = "ready";

// A normal exit with code 3 gives 3; an end by signal has no exit code and gives -1.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TempFolder::TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string whose changed
    // text is then the path.
    std::string pattern = (fs::temp_directory_path() / "quillmere-devbackend-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    _path = pattern;
}

TempFolder::~TempFolder() {
    // The error_code form reports a failed removal without throwing, as an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(_path, ec);
}

fs::path DevbackendProcess::binary() {
    return QUILLMERE_DEVBACKEND_BINARY;
}

fs::path DevbackendProcess::seedFile(const std::string& name) {
    return fs::path(QUILLMERE_DEVBACKEND_SEED_DIR) / name;
}

DevbackendProcess::DevbackendProcess(std::vector<std::string> args) {
    int pipeFds[2];
    // Close-on-exec keeps both original pipe ends out of the child; the copy that dup2 makes on
    // stdout does not carry the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // A file takes any amount of error output without blocking the child, and it can still be read
    // after the child has ended.
    const std::string stderrFile = (_logs.path() / "stderr.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The ready file goes first, so a test's own arguments keep their place at the end (a
    // missing value stays missing).
    std::vector<std::string> argvText{binary().string(), "--ready-file", readyFile().string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers refer to the strings in argvText, so that vector must not change or go away
    // before the spawn.
    std::vector<char*> argv;
    for (auto& arg : argvText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, and after a failure the pid it was given has no
    // defined value, hence the reset to -1 below.
    const int rc = ::posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    _stdoutFd = pipeFds[0];
    if (rc != 0) {
        _pid = -1;
        throw std::runtime_error("cannot start " + binary().string());
    }
    waitUntilReady();
}

DevbackendProcess::~DevbackendProcess() {
    stop();
    if (_stdoutFd >= 0) {
        ::close(_stdoutFd);
    }
}

std::string DevbackendProcess::stderrText() const {
    std::ifstream in(_logs.path() / "stderr.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DevbackendProcess::controlToken() const {
    // The token file lies beside the CA file, so without a CA path from the output there is no
    // folder to look in.
    if (_caFile.empty()) {
        return {};
    }
    std::ifstream in(fs::path(_caFile).parent_path() / ControlToken::kFileName);
    std::string token;
    std::getline(in, token);
    return token;
}

int DevbackendProcess::stop() {
    // Once the child is reaped its pid may belong to another process, so a known exit code must
    // prevent the signal.
    if (!_exitCode && _pid > 0) {
        ::kill(_pid, SIGTERM);
    }
    return waitForExit();
}

int DevbackendProcess::waitForExit() {
    if (_exitCode) {
        return *_exitCode;
    }
    if (_pid <= 0) {
        _exitCode = -1;
        return *_exitCode;
    }
    // A server that does not end fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + kExitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs, and its pid once it has ended and
        // been reaped.
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _exitCode = exitCodeOf(status);
            return *_exitCode;
        }
        std::this_thread::sleep_for(kExitPoll);
    }
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
    // The status from the wait after SIGKILL is dropped, so a forced end reads -9 and not the -1
    // of other signals.
    _exitCode = kKilled;
    return *_exitCode;
}

fs::path DevbackendProcess::readyFile() const {
    return _logs.path() / kReadyFileName;
}

bool DevbackendProcess::exited() {
    int status = 0;
    if (!_exitCode && _pid > 0 && ::waitpid(_pid, &status, WNOHANG) == _pid) {
        _exitCode = exitCodeOf(status);
    }
    return _exitCode.has_value();
}

void DevbackendProcess::waitUntilReady() {
    const auto deadline = std::chrono::steady_clock::now() + kStartupLimit;
    std::string url;
    // The loop ends on the ready file, the child's end or the time limit; in the last two cases
    // _port stays 0 and started() is false.
    while (!exited() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(readyFile());
        if (std::getline(in, url)) {
            // A line that ends in ":8443" gives 8443. Text without a number there gives 0, which
            // counts as not started.
            _port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
            break;
        }
        std::this_thread::sleep_for(kExitPoll);
    }
    // The server prints its lines before it writes the ready file, so they are in the pipe now.
    readAvailableOutput();
    std::istringstream lines(_stdout);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kCaPrefix, 0) == 0) {
            _caFile = line.substr(std::string(kCaPrefix).size());
        }
    }
}

void DevbackendProcess::readAvailableOutput() {
    pollfd fd{_stdoutFd, POLLIN, 0};
    while (::poll(&fd, 1, 0) > 0) {
        char buffer[512];
        const ssize_t n = ::read(_stdoutFd, buffer, sizeof buffer);
        // At end of file poll keeps reporting the pipe as ready and read gives 0, so without this
        // return the loop would never finish.
        if (n <= 0) {
            return;
        }
        _stdout.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace quillmere::devbackend::test_support
