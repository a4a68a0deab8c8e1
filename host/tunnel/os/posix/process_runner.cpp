/*
 * Runs one program with a time limit and, on request, collects its standard output and error
 * through a single pipe. RunProcess prepares the arguments, environment and pipe and spawns the
 * child; Supervise then alternates between checking the child and reading the pipe until the child
 * ends or the deadline passes. The result tells apart a failed start, an exit and a time-out.
 * RunProcess owns both pipe ends and closes them, while the helpers only borrow them.
 */
#include "quillmere/tunnel/os/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "quillmere/tunnel/os/child_environment.h"
#include "quillmere/tunnel/os/command_line.h"

namespace quillmere::tunnel::os {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkSize = 4095;
// How long one wait lasts before the child's state is looked at again.
constexpr int kPollSliceMs = 20;

// Ties the two init calls to their destroy calls, so each return path frees them. A copy would
// destroy the same objects twice, hence no copying.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The child gets a process group of its own, so a time-out can end everything it started,
// and starts in the root folder, so a relative path it uses names nothing the caller chose.
void PrepareSpawn(SpawnSetup& setup, int writeEnd) {
    // File actions run in the child in the order they are added here, before the program is
    // started.
    posix_spawn_file_actions_addchdir_np(&setup.actions, "/");
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (writeEnd >= 0) {
        // The copies made by dup2 stay open in the new program, while the original end is
        // close-on-exec and goes away.
        posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // Ignored and blocked signals are inherited across exec, so both are reset here; a child that
    // ignored SIGPIPE might keep writing to a closed pipe.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &noneBlocked);
    // Zero makes the child's own pid the group id, which the kill of -pid in Supervise relies on.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Reads what one poll found; false once the pipe has reached its end.
bool ReadChunk(int fd, std::string& output) {
    char buffer[kChunkSize];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // An interrupted or empty read is no end, so the caller tries again; other errors count as the
    // end.
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Waits up to sliceMs for output; false once the pipe has reached its end.
bool PumpPipe(int fd, int sliceMs, std::string& output) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, sliceMs);
    if (ready <= 0) {
        return true;
    }
    // A hang-up without data also wakes poll; the read then returns 0 and reports the end.
    return ReadChunk(fd, output);
}

// Takes what is already in the pipe without waiting: a background process the child left
// behind may hold the pipe open for good.
void DrainAvailable(int fd, std::string& output) {
    while (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0 || !ReadChunk(fd, output)) {
            return;
        }
    }
}

// Follows the shell's convention for signals: a child killed by SIGKILL, number 9, gives 137.
std::uint32_t ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
}

// Gives 20 when 300 ms are left, 7 when 7 ms are left, and 0 once the deadline is reached. The cap
// is applied before the cast, so a long time-out cannot overflow the int.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left < kPollSliceMs ? left : kPollSliceMs);
}

void Supervise(pid_t pid, int readEnd, Clock::time_point deadline, ProcessRun& run) {
    int fd = readEnd;
    for (;;) {
        int status = 0;
        // Asked before the deadline is looked at, so a child that has already ended counts as
        // exited even if time is up. Waiting for the pipe's end instead could hang on a background
        // process that still holds it.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            DrainAvailable(fd, run.output);
            run.outcome = ProcessRun::Outcome::Exited;
            run.exitCodeKnown = true;
            run.exitCode = ExitCodeOf(status);
            return;
        }
        const int slice = MillisecondsLeft(deadline);
        if (slice == 0) {
            break;
        }
        if (fd >= 0) {
            if (!PumpPipe(fd, slice, run.output)) {
                // The child may close its output and keep running. Polling a finished pipe returns
                // at once, so without this the loop would spin.
                fd = -1;
            }
        } else {
            ::poll(nullptr, 0, slice);
        }
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait collects the child and leaves no zombie behind.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    DrainAvailable(fd, run.output);
    run.outcome = ProcessRun::Outcome::TimedOut;
}

}  // namespace

ProcessRun RunProcess(const CommandLine& commandLine, bool capture, std::uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ProcessRun run;
    int pipeEnds[2] = {-1, -1};
    // Without a pipe the program still runs; its output goes to /dev/null and pipeFailed tells the
    // caller why there is none.
    if (capture && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.pipeFailed = true;
        capture = false;
    }

    std::vector<std::string> arguments = commandLine;
    // An empty command gets one empty argument, so argv[0] is a valid pointer and the spawn
    // reports the error.
    if (arguments.empty()) {
        arguments.emplace_back();
    }
    std::vector<char*> argv;
    // Pointers are taken only once the vector is complete, as growing it could move the strings.
    // They must live until posix_spawn returns.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    SpawnSetup setup;
    PrepareSpawn(setup, capture ? pipeEnds[1] : -1);
    pid_t pid = -1;
    const int spawnError =
        ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
    // The parent's copy of the write end must go, or the pipe would never report its end.
    if (capture) {
        ::close(pipeEnds[1]);
    }
    if (spawnError != 0) {
        run.startError = static_cast<std::uint32_t>(spawnError);
        if (capture) {
            ::close(pipeEnds[0]);
        }
        return run;
    }
    Supervise(pid, capture ? pipeEnds[0] : -1, deadline, run);
    if (capture) {
        ::close(pipeEnds[0]);
    }
    return run;
}

}  // namespace quillmere::tunnel::os
