/*
 * Builds a plain-text report on the tunnel: first the flags held in the state, then what the
 * WireGuard tool and the platform's listing commands print. Each listing goes through RunCommand
 * with the time limit used for statistics, so a slow tool is not waited for without end.
 */
#include "quillmere/tunnel/tunnel_diagnostics.h"

#include "quillmere/tunnel/command_runner.h"
#include "quillmere/tunnel/os/tool_commands.h"
#include "quillmere/tunnel/tool_locator.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel {

namespace {

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

// The output as the tool printed it, with its exit code when it failed.
std::string Listing(const os::CommandLine& command, std::uint32_t timeoutMs) {
    std::string output;
    // The output is not logged, as the report carries it. On failure the text received so far
    // stays, and a line such as "(exit code 1)" follows it.
    const std::uint32_t code = RunCommand(command, &output, timeoutMs, false);
    if (code != 0) {
        output += "(exit code " + std::to_string(code) + ")\n";
    }
    return output;
}

}  // namespace

std::string TunnelDiagnostics(const TunnelState& state) {
    std::string text = std::string("Tunnel up: ") + yesNo(state.tunnelActive) + "\n";
    text += std::string("Kill switch wanted: ") + yesNo(state.killSwitch) + "\n";
    text += std::string("Kill switch block in force: ") + yesNo(state.killSwitchUp) + "\n";
    text += std::string("Always require VPN: ") + yesNo(state.lockdown) + "\n";
    text += "Interface: " + std::string(kTunnelName) + "\n";
    const NativeString wg = FindWgExe();
    text += "\n-- wg show --\n";
    // A missing wg tool leaves a note here, and the report goes on.
    text += wg.empty() ? std::string("(wg not found)\n")
                       : Listing(os::ShowCommandLine(wg), state.timings.statsTimeoutMs);
    for (const os::CommandLine& listing : os::DiagnosticsListings()) {
        text += "\n-- kill switch table --\n";
        text += Listing(listing, state.timings.statsTimeoutMs);
    }
    return text;
}

}  // namespace quillmere::tunnel
