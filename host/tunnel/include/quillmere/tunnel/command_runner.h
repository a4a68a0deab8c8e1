#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillmere/tunnel/os/command_line.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel {

// Runs a command line (the program's path first) as a hidden child
// and returns its exit code, kRunNotStarted or kRunTimedOut. With an output target, standard
// output and standard error are captured together and replace the target's content. Every
// occurrence of a non-empty secret in the output reads "(hidden)", in the log and for the
// caller alike.
std::uint32_t RunCommand(const os::CommandLine& commandLine, std::string* output,
                         std::uint32_t timeoutMs, bool logOutput = true,
                         std::string_view secret = {});

// The text with every occurrence of a non-empty secret replaced by "(hidden)".
std::string HideSecret(std::string text, std::string_view secret);

// wg echoes a key it cannot read ("Key is not the correct length or format: `...'"), and a
// malformed private key is still nearly the key: after such an error every run of 43 or more
// base64 characters reads "(hidden)".
std::string HideKeysAfterKeyErrors(std::string text);

}  // namespace quillmere::tunnel
