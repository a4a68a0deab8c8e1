// The probe's clocks from the kernel, and its commands from standard input.
#include "app/probe/bench_probe.h"

#include <QSocketNotifier>

#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

double clockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

// The start time in clock ticks since boot (field 22 of /proc/self/stat) against the
// boot-time clock now.
std::optional<double> BenchProbe::msSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Fields from the third on; the start time is the 22nd.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            const double startMs =
                std::stod(field) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
            return clockMs(CLOCK_BOOTTIME) - startMs;
        }
    }
    return std::nullopt;
}

double BenchProbe::processCpuMs() {
    return clockMs(CLOCK_PROCESS_CPUTIME_ID);
}

// Whoever started the program with the probe may ask where a control is, one line at a time.
// At the end of input the probe stops listening.
bool BenchProbe::watchCommands() {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            notifier->setEnabled(false);
            return;
        }
        _pendingInput.append(buffer, static_cast<std::size_t>(got));
        for (auto end = _pendingInput.find('\n'); end != std::string::npos;
             end = _pendingInput.find('\n')) {
            const std::string line = _pendingInput.substr(0, end);
            _pendingInput.erase(0, end + 1);
            runCommand(line);
        }
    });
    return true;
}
