#pragma once

#include <cstdint>
#include <string>

#include "quillmere/tunnel/os/command_line.h"

namespace quillmere::tunnel::os {

struct ProcessRun {
    enum class Outcome {
        NotStarted,  // the process could not be started; startError says why
        Exited,      // it ended within the time-out; exitCode holds its code when known
        TimedOut,    // it was still running at the time-out and was terminated
    };
    Outcome outcome = Outcome::NotStarted;
    std::uint32_t startError = 0;
    bool exitCodeKnown = false;
    std::uint32_t exitCode = 0;
    bool pipeFailed = false;  // capture was asked for but no pipe could be made
    std::string output;       // standard output and standard error, as the child wrote them
};

// Runs a command line (the program's path first) as a hidden child without a shell. When capturing,
// its standard output and error share one pipe that is read while it runs, so it never blocks on a
// full pipe. The whole run, reading included, ends by the time-out: a child still running then is
// killed.
ProcessRun RunProcess(const CommandLine& commandLine, bool capture, std::uint32_t timeoutMs);

}  // namespace quillmere::tunnel::os
