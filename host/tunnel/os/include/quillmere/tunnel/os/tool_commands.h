#pragma once

#include <vector>

#include "quillmere/tunnel/native_string.h"
#include "quillmere/tunnel/os/command_line.h"

namespace quillmere::tunnel::os {

enum class Tool {
    WireGuard,  // installs and removes the tunnel
    Wg,         // shows the running tunnel
};

// The fixed places of a tool, in the order they are tried.
std::vector<NativeString> FixedToolPaths(Tool tool);
// The tool found on the system's search path (never in the current folder), or empty.
NativeString SearchToolPath(Tool tool);

CommandLine InstallCommandLine(const NativeString& wireguardPath, const NativeString& configPath);
CommandLine UninstallCommandLine(const NativeString& wireguardPath);
CommandLine ShowCommandLine(const NativeString& wgPath);
CommandLine DumpCommandLine(const NativeString& wgPath);

}  // namespace quillmere::tunnel::os
