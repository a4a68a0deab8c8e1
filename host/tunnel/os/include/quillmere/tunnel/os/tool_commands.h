#pragma once

#include <cstddef>
#include <string>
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
// Whether a tunnel of ours may be up, so that an install has something to remove first. Linux
// asks the kernel for the interface; Windows cannot tell without starting a tool: always true.
bool TunnelMayBeUp();
CommandLine ShowCommandLine(const NativeString& wgPath);
CommandLine DumpCommandLine(const NativeString& wgPath);

// What a tunnel tool leaves behind when its interface is deleted under it, so that taking the
// tunnel down the usual way fails (Linux: wg-quick's firewall tables and policy rules). Each
// listing's output, handed to LeftOverRemovalCommands with its index, gives the commands that
// remove what it shows. Nothing on Windows, where the tunnel service owns all of it.
std::vector<CommandLine> LeftOverListings();
std::vector<CommandLine> LeftOverRemovalCommands(std::size_t listing, const std::string& output);

// What the diagnostics report shows of the privileged side besides `wg show`: Linux lists
// the kill switch's own table; nothing on Windows, where WireGuard's service holds the block.
std::vector<CommandLine> DiagnosticsListings();

}  // namespace quillmere::tunnel::os
