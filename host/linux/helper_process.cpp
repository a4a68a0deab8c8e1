/*
 * Runs a child program with pipes on its standard input and output and talks to it in lines. A
 * start spawns it and waits for a JSON line that says ready or gives a refusal; after that each
 * exchange writes one line and reads one back. The process id and the pipes are shared by all
 * steps: a failed start or exchange closes the pipes and sets the id to -1, so a new start is
 * needed before the next exchange. The child is ended by closing its input, not by a signal.
 */
#include "helper_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "helper_protocol.h"
#include "line_reader.h"
#include "pipe_write.h"

extern char** environ;

namespace quillmere::host {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kPkexecNotAuthorized = 127;
constexpr int kPkexecDismissed = 126;

// The pointers lead into the strings' own buffers, so the texts must stay alive and unchanged
// until the spawn has returned. The null entry ends the list: two texts give three pointers.
std::vector<char*> PointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A write to a helper that has gone must fail with EPIPE, not end the host: SIGPIPE is held
// back on this thread for the write, and one it raised is taken before the mask is restored.
class SigpipeHeldBack {
public:
    SigpipeHeldBack() {
        sigemptyset(&_pipe);
        sigaddset(&_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Looked up before blocking: a SIGPIPE that was already waiting is not this write's, and
        // the destructor then leaves it pending.
        _wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &_pipe, &_previous);
    }
    ~SigpipeHeldBack() {
        if (!_wasPending) {
            const timespec now{0, 0};
            // The zero timeout makes this a check without waiting. A signal left pending here
            // would be delivered as soon as the mask below lets it through.
            while (sigtimedwait(&_pipe, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
    }
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

private:
    sigset_t _pipe;
    sigset_t _previous;
    bool _wasPending = false;
};

bool WriteAll(int fd, std::string_view text) {
    const SigpipeHeldBack heldBack;
    return helper::WriteAll(fd, text);
}

std::string StatusText(int status, bool throughPkexec) {
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Only pkexec gives these codes this meaning: 126 from a helper started directly reads as
    // "exit code 126".
    if (throughPkexec && code == kPkexecNotAuthorized) {
        return "polkit did not authorize it (pkexec exit code 127)";
    }
    if (throughPkexec && code == kPkexecDismissed) {
        return "the authorization was dismissed (pkexec exit code 126)";
    }
    return "exit code " + std::to_string(code);
}

// The ready line, or the helper's own reason for refusing; nullopt for anything else.
std::optional<std::string> RefusalIn(const std::string& line, bool& ready) {
    ready = false;
    // With exceptions off, a line that is not JSON parses to a discarded value, which is no object
    // and so ends as neither ready nor refused.
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_object() && json.contains(helper::kReadyKey)) {
        ready = true;
        return std::nullopt;
    }
    if (json.is_object() && json.contains(helper::kRefusedKey) &&
        json[std::string(helper::kRefusedKey)].is_string()) {
        return json[std::string(helper::kRefusedKey)].get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

HelperProcess::HelperProcess() = default;

HelperProcess::~HelperProcess() {
    stop();
}

bool HelperProcess::_spawn(const Launch& launch, std::string& failure) {
    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of other programs the host starts. A stray copy of the
    // input's write end would keep the helper from seeing its input close.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        failure = std::strerror(errno);
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    std::vector<std::string> command = launch.command;
    std::vector<char*> argv = PointersOf(command);
    std::vector<std::string> environment = launch.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp = PointersOf(environment);
    // posix_spawn, not fork: a fork while the first frame is drawn would make every page the UI
    // thread then writes a copy-on-write fault.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The actions run in the order they are added: the pipe ends are copied to 0 and 1 before
    // everything from 3 up is closed, the originals included.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A session of its own: a terminal's interrupt or job control is the host's to handle (it
    // closes the pipe, which tears down), and the helper has no terminal to be stopped by.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // Blocked and ignored signals are passed on through an exec, so the child gets an empty mask
    // and the default SIGPIPE whatever the host has set. Both count only through the flags below.
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(),
                                      launch.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    // The error number is the return value here, not errno. Our copies of the child's ends are
    // closed by now; with the output's write end still open, the helper's end would never show as
    // end of input.
    if (spawned != 0) {
        failure = std::strerror(spawned);
        ::close(input[1]);
        ::close(output[0]);
        return false;
    }
    _pid = pid;
    _toHelper = input[1];
    _fromHelper = output[0];
    _throughPkexec = launch.throughPkexec;
    _reader = std::make_unique<helper::LineReader>(_fromHelper);
    return true;
}

bool HelperProcess::start(const Launch& launch, std::string& failure) {
    stop(0);
    if (launch.command.empty()) {
        failure = "no program was given";
        return false;
    }
    if (::access(launch.command.front().c_str(), X_OK) != 0) {
        failure = launch.command.front() + ": " + std::strerror(errno);
        return false;
    }
    std::string spawnFailure;
    if (!_spawn(launch, spawnFailure)) {
        failure = launch.command.front() + ": " + spawnFailure;
        return false;
    }
    std::string line;
    const auto status = _reader->next(line, kReadyTimeoutMs);
    bool ready = false;
    const auto refusal =
        status == helper::LineReader::Status::line ? RefusalIn(line, ready) : std::nullopt;
    if (ready) {
        return true;
    }
    if (status == helper::LineReader::Status::timedOut) {
        failure = "it did not report ready within " + std::to_string(kReadyTimeoutMs / 1000) + " s";
        _closePipes();
        _pid = -1;
        return false;
    }
    // Called even when a refusal was read, because it also closes the pipes, collects the child
    // and resets the id.
    const std::string reason = _reapedReason(kExitWaitMs);
    failure = refusal ? *refusal : reason;
    return false;
}

std::optional<std::string> HelperProcess::exchange(const std::string& line, std::string& failure,
                                                   int timeoutMs) {
    if (!running()) {
        failure = "it is not running";
        return std::nullopt;
    }
    std::string answer;
    // A failed write is treated like a helper that closed its output, so both end in the reason
    // taken from its exit.
    auto status = WriteAll(_toHelper, line + "\n") ? _reader->next(answer, timeoutMs)
                                                   : helper::LineReader::Status::endOfInput;
    if (status == helper::LineReader::Status::line) {
        return answer;
    }
    if (status == helper::LineReader::Status::timedOut) {
        // Giving up the pipes also keeps a late answer from being taken for the next call's.
        failure = "it did not answer within " + std::to_string(timeoutMs / 1000) + " s";
        // It runs as root: it cannot be killed from here. Without its input it tears down and
        // ends once its current step is over.
        _closePipes();
        _pid = -1;
        return std::nullopt;
    }
    failure = _reapedReason(kExitWaitMs);
    return std::nullopt;
}

std::string HelperProcess::_reapedReason(int waitMs) {
    // Closed before the wait, since the end of its input is what tells the helper to finish.
    _closePipes();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    pid_t reaped = 0;
    // The child is looked at before the clock, so a wait of 0 ms, as start uses, still collects
    // one that has already ended. Otherwise it is asked every 10 ms until the deadline; if it is
    // still running then, the id is dropped and the general reason is returned.
    while ((reaped = ::waitpid(_pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _pid = -1;
    return reaped > 0 ? StatusText(status, _throughPkexec) : "it closed its output";
}

void HelperProcess::stop(int waitMs) {
    if (!running()) {
        _closePipes();
        return;
    }
    _reapedReason(waitMs);
}

void HelperProcess::_closePipes() {
    // The reader goes before the descriptor it was made for. Setting each descriptor to -1 makes a
    // second call harmless, as it cannot close a number that has been given out again.
    _reader.reset();
    for (int* fd : {&_toHelper, &_fromHelper}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace quillmere::host
