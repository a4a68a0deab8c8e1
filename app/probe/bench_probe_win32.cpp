// The probe's clocks from the process times; commands are not read here, as the benchmarks
// drive the program on Linux only.
#include "app/probe/bench_probe.h"

#include <windows.h>

namespace {

// FILETIME counts 100 ns steps.
double fileTimeMs(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 1e4;
}

}  // namespace

std::optional<double> BenchProbe::msSinceProcessStart() {
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    GetSystemTimeAsFileTime(&now);
    return fileTimeMs(now) - fileTimeMs(created);
}

double BenchProbe::processCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return fileTimeMs(kernel) + fileTimeMs(user);
}

bool BenchProbe::watchCommands() {
    return false;
}
