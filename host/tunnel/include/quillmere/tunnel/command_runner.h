#pragma once

#include <cstdint>
#include <string>

#include "quillmere/tunnel/os/command_line.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel {

// Runs a command line (the program's path first) as a hidden child
// and returns its exit code, kRunNotStarted or kRunTimedOut. With an output target, standard
// output and standard error are captured together and replace the target's content.
std::uint32_t RunCommand(const os::CommandLine& commandLine, std::string* output,
                         std::uint32_t timeoutMs, bool logOutput = true);

}  // namespace quillmere::tunnel
