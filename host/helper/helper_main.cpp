// quillmere-tunnel-helper: the tunnel controller behind a pipe, the one part of the Linux client
// that runs as root. The host (as the signed-in user) starts it through pkexec and speaks one
// JSON line per call on its standard input and output; its log lines go to standard error,
// which it shares with the host. It lives as long as that pipe: at end of input an active
// tunnel is torn down and its key file deleted. It also ends, with the teardown, when the login
// session that started it closes.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "caller_checks.h"
#include "helper_lock.h"
#include "helper_protocol.h"
#include "line_reader.h"
#include "pipe_session.h"
#include "pipe_write.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/tunnel_service.h"
#include "session_watch.h"

namespace {

using quillmere::tunnel::EscapeForLog;
using quillmere::tunnel::NativeLog;
namespace helper = quillmere::helper;

// How long a helper taking over waits for the old one's teardown: 100 ms a look.
constexpr int kTakeOverAttempts = 300;

// Enough for the helper, its tools and their pipes, whatever the caller left it.
constexpr rlim_t kOpenFiles = 1024;

// The helper holds a private key while a tunnel is up: no core file, no ptrace by the user
// who started it, and nothing it creates readable by others.
void HardenProcess() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::umask(077);
}

// Nothing the caller set up may stop, starve or stall the helper while it holds the tunnel: a
// session of its own (no controlling terminal; the host starts it as a session leader already),
// no stop by a terminal's job control, the limits a caller could have lowered set back, and no
// log line written to a terminal, where a user's flow control could block it.
void DetachFromCaller() {
    if (::getsid(0) != ::getpid()) {
        ::setsid();
    }
    for (const int stop : {SIGTTOU, SIGTTIN, SIGTSTP}) {
        ::signal(stop, SIG_IGN);
    }
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CPU, &unlimited);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < kOpenFiles) {
        files.rlim_cur = kOpenFiles;
        files.rlim_max = std::max<rlim_t>(files.rlim_max, kOpenFiles);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (::isatty(STDERR_FILENO) == 1) {
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            ::dup2(nowhere, STDERR_FILENO);
            ::close(nowhere);
        }
    }
}

// The host decides when the tunnel goes: a terminal's interrupt or hang-up is not for us.
// SIGTERM ends the helper like end of input, with the teardown. It is blocked in every thread
// (the tunnel thread inherits the mask) and read from a signalfd beside the input, so one that
// comes while a call is being handled is not lost.
int TerminationSignalFd() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    return ::signalfd(-1, &terminate, SFD_CLOEXEC);
}

bool WriteLine(const std::string& text) {
    return helper::WriteAll(STDOUT_FILENO, text + "\n");
}

std::string KeyedLine(std::string_view key, const nlohmann::ordered_json& value) {
    return nlohmann::ordered_json{{key, value}}.dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int Refuse(const std::string& reason) {
    NativeLog("Tunnel helper refused to start: " + EscapeForLog(reason));
    WriteLine(KeyedLine(helper::kRefusedKey, reason));
    return 2;
}

const char* LookUpVariable(const char* name) {
    return std::getenv(name);
}

constexpr std::string_view kSessionEndedTeardownText =
    "Helper: the login session ended, tearing down active tunnel";

// The process that started the helper: pkexec became the helper, so its parent is the host.
void FollowCallersSession(helper::SessionWatch& watch) {
    std::string outcome;
    if (watch.start(::getppid(), outcome)) {
        NativeLog("Tunnel helper: serving " + outcome);
    } else {
        NativeLog("Tunnel helper: no login session to follow: " + outcome);
    }
}

// The parent of a process (its starter, for a helper), from /proc; -1 when unknown.
pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// The tunnel of a user who switched away (their session no longer the active one) may be taken
// over by a client of the active session, which polkit has just authorised: the holder is
// asked to end (SIGTERM: its usual teardown) and its lock is then ours.
bool TakeOverFromInactiveSession(helper::HelperLock& lock, std::string& failure) {
    const std::optional<pid_t> holder = lock.holder();
    if (!holder || helper::SessionOfProcessIsActive(::getppid()) != true ||
        helper::SessionOfProcessIsActive(ParentOf(*holder)) != false) {
        return false;
    }
    NativeLog("Tunnel helper: taking the tunnel over from the helper of an inactive session (pid " +
              std::to_string(*holder) + ")");
    ::kill(*holder, SIGTERM);
    for (int attempt = 0; attempt < kTakeOverAttempts; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (lock.acquire(failure)) {
            return true;
        }
    }
    return false;
}

void Serve(helper::PipeSession& session, int stopFd) {
    helper::LineReader reader(STDIN_FILENO);
    std::string line;
    for (;;) {
        const auto status = reader.next(line, -1, stopFd);
        std::string answer;
        switch (status) {
            case helper::LineReader::Status::line:
                answer = session.handleLine(line);
                break;
            case helper::LineReader::Status::tooLong:
                answer = KeyedLine("badInput", "line longer than the limit");
                break;
            case helper::LineReader::Status::endOfInput:
            case helper::LineReader::Status::timedOut:
            case helper::LineReader::Status::interrupted:
                return;
        }
        if (!WriteLine(answer)) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    HardenProcess();
    DetachFromCaller();
    const int stopFd = TerminationSignalFd();

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (const auto refusal = helper::RefusalOfCaller(arguments, LookUpVariable)) {
        return Refuse(*refusal);
    }
    quillmere::tunnel::ReportAdminRights();
    helper::HelperLock lock;
    std::string lockFailure;
    if (!lock.acquire(lockFailure) && !TakeOverFromInactiveSession(lock, lockFailure)) {
        return Refuse(lockFailure);
    }

    quillmere::tunnel::TunnelState state;
    state.backend.uid = helper::CallerUid(LookUpVariable, ::getuid());
    helper::PipeSession session(state);
    helper::SessionWatch sessionWatch;
    FollowCallersSession(sessionWatch);
    if (WriteLine(KeyedLine(helper::kReadyKey, true))) {
        Serve(session, stopFd);
    }
    if (sessionWatch.ended()) {
        // Nobody of that session is left to want the tunnel or its block ("Always require VPN"
        // keeps the block without a tunnel).
        session.finish(kSessionEndedTeardownText, quillmere::tunnel::KillSwitchOnExit::lift);
        return 0;
    }
    // The host is gone without closing its window: a tunnel it wanted keeps its block until the
    // next start removes it.
    session.finish(quillmere::tunnel::kInputClosedTeardownText,
                   quillmere::tunnel::KillSwitchOnExit::keep);
    return 0;
}
