#include "termination_signal_watcher.h"

#include <QtCore/QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace quillmere::host {
namespace {

// A closed terminal (SIGHUP) and SIGQUIT end the process as well: without a teardown they
// would leave the tunnel up and its key file behind.
constexpr std::array kWatchedSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The write end of the pipe the signal handler reports to. A signal handler can reach
// nothing else; set once on the UI thread before the handlers are installed.
int& SignalPipeWriteEnd() {
    static int fd = -1;
    return fd;
}

int& SignalPipeReadEnd() {
    static int fd = -1;
    return fd;
}

}  // namespace

TerminationSignalWatcher::TerminationSignalWatcher(std::function<void()> onSignal)
    : _onSignal(std::move(onSignal)) {
    if (SignalPipeReadEnd() >= 0) {
        return;  // one watcher per process
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    SignalPipeReadEnd() = fds[0];
    SignalPipeWriteEnd() = fds[1];

    struct sigaction action {};
    action.sa_handler = &TerminationSignalWatcher::_handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int watched : kWatchedSignals) {
        sigaction(watched, &action, nullptr);
    }
    _notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] { _drain(); });
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
    if (!_notifier) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int watched : kWatchedSignals) {
        sigaction(watched, &action, nullptr);
    }
    delete _notifier;
    close(SignalPipeReadEnd());
    close(SignalPipeWriteEnd());
    SignalPipeReadEnd() = -1;
    SignalPipeWriteEnd() = -1;
}

void TerminationSignalWatcher::_handleSignal(int) {
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a pending report.
    [[maybe_unused]] const ssize_t written = write(SignalPipeWriteEnd(), &byte, 1);
}

void TerminationSignalWatcher::_drain() {
    char buffer[16];
    while (read(SignalPipeReadEnd(), buffer, sizeof(buffer)) > 0) {
    }
    if (_onSignal) {
        _onSignal();
    }
}

}  // namespace quillmere::host
