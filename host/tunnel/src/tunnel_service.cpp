#include "quillmere/tunnel/tunnel_service.h"

#include "quillmere/tunnel/command_runner.h"
#include "quillmere/tunnel/kill_switch_control.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/kill_switch.h"
#include "quillmere/tunnel/os/platform_texts.h"
#include "quillmere/tunnel/os/privileges.h"
#include "quillmere/tunnel/os/system_text.h"
#include "quillmere/tunnel/os/tool_commands.h"
#include "quillmere/tunnel/tool_locator.h"
#include "quillmere/tunnel/tunnel_config.h"

namespace quillmere::tunnel {
namespace {

constexpr std::string_view kEmDash = " \xE2\x80\x94 ";

std::string ToolText(std::string_view tool, std::string_view verb) {
    return std::string(tool) + " " + std::string(verb);
}

// Only logs: the install has already succeeded, whatever the check shows.
void CheckAfterInstall(const TunnelTimings& timings, std::string_view secret) {
    const NativeString wg = FindWgExe();
    if (wg.empty()) {
        return;
    }
    std::string output;
    const std::uint32_t result =
        RunCommand(os::ShowCommandLine(wg), &output, timings.checkTimeoutMs, true, secret);
    // Success with empty output is treated like a failure: there is nothing to inspect yet.
    if (result != 0 || output.empty()) {
        NativeLog("Note: wg show returned code " + std::to_string(result) + std::string(kEmDash) +
                  "tunnel may still be starting");
        return;
    }
    NativeLog("=== wg show " + std::string(kTunnelName) + " (post-install) ===");
    NativeLog(EscapeForLog(output));
    NativeLog("========================================");
    // Either word is enough, as "wg show" prints them for a configured peer.
    if (output.find("peer:") != std::string::npos ||
        output.find("endpoint:") != std::string::npos) {
        NativeLog("SUCCESS: Peer configuration is active!");
    } else {
        NativeLog("WARNING: wg show did not show peer info. The tunnel may still be initializing.");
    }
}

// A run that ended without its teardown leaves the configuration file, with the private key,
// behind; the tunnel it served is gone by now.
void DeleteLeftOverConfig() {
    // Built from the folder, as WriteTunnelConfig does, because a new process has no stored path
    // from the run before.
    const NativeString path = os::ConfigFilePathIn(GetConfigDirectory());
    if (!os::PathExists(path)) {
        return;
    }
    std::uint32_t error = 0;
    if (os::DeleteFileAt(path, error)) {
        NativeLog("Deleted left-over config: " + Utf8ForLog(path));
    } else {
        NativeLog("WARNING: Could not delete left-over config (error: " + std::to_string(error) +
                  "): " + Utf8ForLog(path));
    }
}

// Runs only once the interface is known to be gone: while it runs, these are in use.
void RemoveLeftOvers(const TunnelTimings& timings) {
    const std::vector<os::CommandLine> listings = os::LeftOverListings();
    // The index goes along with the listing's text so that LeftOverRemovalCommands knows which
    // listing it is reading.
    for (std::size_t i = 0; i < listings.size(); ++i) {
        std::string listing;
        // A listing that fails has nothing to offer for removal; the others are still tried.
        if (RunCommand(listings[i], &listing, timings.confirmTimeoutMs, false) != 0) {
            continue;
        }
        NativeLog("Removing what " + std::string(os::GetPlatformTexts().wireguardTool) +
                  " left for the deleted interface");
        for (const os::CommandLine& command : os::LeftOverRemovalCommands(i, listing)) {
            std::string output;
            // The result is ignored, so one failed removal does not stop the rest.
            RunCommand(command, &output, timings.confirmTimeoutMs);
        }
    }
}

// A block left by a run that ended while its tunnel was wanted stays until the user lifts it
// (disconnect, switch off, sign out); one that nothing recorded as wanted goes, unless "Always
// require VPN" was recorded (by this user or another): then the block without a tunnel holds,
// its backend exception for the user this run serves.
void AdoptLeftBlock(TunnelState& state) {
    if (auto recorded = os::RecordedLockdown(state.lockdownFolder)) {
        recorded->uid = state.backend.uid;
        state.backend = std::move(*recorded);
        state.lockdown = true;
    }
    if (os::RestoreWantedKillSwitch(state.backend, state.timings, state.killSwitchAppliedTo)) {
        state.killSwitch = true;
        state.killSwitchUp = true;
        return;
    }
    if (state.lockdown) {
        NativeLog("Kill switch: \"Always require VPN\" is on, keeping traffic blocked");
        EndTunnelBlock(state);
        return;
    }
    os::LiftKillSwitch(state.timings);
}

}  // namespace

bool InstallTunnelService(const NativeString& configPath, std::string_view privateKey,
                          std::string& failureText, const TunnelTimings& timings) {
    const os::PlatformTexts& texts = os::GetPlatformTexts();
    // As the file holds it: that is the text the tools print back.
    const std::string secret = TrimWhitespace(privateKey);
    const NativeString wireguard = FindWireGuardExe();
    if (wireguard.empty()) {
        failureText = texts.notInstalledMessage;
        NativeLog("ERROR: " + failureText);
        return false;
    }

    // Without a tunnel there is nothing to clean up, and starting the tool to learn that
    // would cost a process start on every connect.
    std::string cleanupOutput;
    // A failed cleanup is not an error: the install goes ahead and its own result decides. The
    // pause is needed only after a tunnel was really removed.
    if (os::TunnelMayBeUp() && RunCommand(os::UninstallCommandLine(wireguard), &cleanupOutput,
                                          timings.cleanupTimeoutMs, true, secret) == 0) {
        NativeLog("Cleaned up existing " + std::string(kTunnelName) + " tunnel service");
        os::SleepMilliseconds(timings.pauseAfterCleanupMs);
    }

    std::string output;
    const std::uint32_t result = RunCommand(os::InstallCommandLine(wireguard, configPath), &output,
                                            timings.installTimeoutMs, true, secret);
    // The reserved values for a run that did not start or timed out are caught here too, since
    // success is exactly 0.
    if (result != 0) {
        failureText = ToolText(texts.wireguardTool, texts.installVerb) +
                      " failed (exit code: " + std::to_string(result) + ")";
        // The tool's own words go to the caller. RunCommand has already hidden the key in them.
        if (!output.empty()) {
            failureText += std::string(kEmDash) + output;
        }
        NativeLog("ERROR: " + EscapeForLog(failureText));
        if (result == kRunNotStarted) {
            NativeLog("HINT: Could not start " + std::string(texts.wireguardTool) +
                      ". Check that the path is correct and the app is running as " +
                      std::string(texts.privilegeName) + ".");
        }
        return false;
    }

    NativeLog("Tunnel service installed successfully via " + std::string(texts.wireguardTool));
    // Gives the tunnel time to come up before it is inspected.
    os::SleepMilliseconds(timings.pauseAfterInstallMs);
    CheckAfterInstall(timings, secret);
    return true;
}

// Returns nothing, so callers go on to delete the file and reset their state whether or not the
// removal worked. Without the tool nothing is attempted.
void UninstallTunnelService(const TunnelTimings& timings) {
    const os::PlatformTexts& texts = os::GetPlatformTexts();
    const NativeString wireguard = FindWireGuardExe();
    if (wireguard.empty()) {
        NativeLog("WARNING: " + std::string(texts.productName) + " is not installed");
        return;
    }
    std::string output;
    const std::uint32_t result =
        RunCommand(os::UninstallCommandLine(wireguard), &output, timings.uninstallTimeoutMs);
    if (result == 0) {
        NativeLog("Tunnel service uninstalled successfully");
        return;
    }
    NativeLog(ToolText(texts.wireguardTool, texts.uninstallVerb) + " returned " +
              std::to_string(result));
    if (!output.empty()) {
        NativeLog("Output: " + EscapeForLog(output));
    }
    const NativeString wg = FindWgExe();
    // Without this tool there is no telling whether the interface still exists, so the left-overs
    // stay.
    if (wg.empty()) {
        return;
    }
    std::string confirmOutput;
    // The exit code is read the other way round here: a failing "wg show" means that the interface
    // is gone and cleaning up may start, while 0 means that it still runs and its rules are in
    // use.
    if (RunCommand(os::ShowCommandLine(wg), &confirmOutput, timings.confirmTimeoutMs) != 0) {
        NativeLog("Tunnel is confirmed gone (wg show returned error)");
        RemoveLeftOvers(timings);
    } else {
        NativeLog("WARNING: Tunnel is still running after the failed removal");
    }
}

void ReportAdminRights() {
    if (!os::HasAdminRights()) {
        NativeLog("WARNING: Not running as " + std::string(os::GetPlatformTexts().privilegeName) +
                  ": tunnels cannot be installed or removed");
    }
}

void ReportWireGuardPresence() {
    const os::PlatformTexts& texts = os::GetPlatformTexts();
    const NativeString wireguard = FindWireGuardExe();
    if (!wireguard.empty()) {
        NativeLog(std::string(texts.productName) + " found: " + Utf8ForLog(wireguard));
    } else {
        NativeLog("WARNING: " + std::string(texts.productName) +
                  " not detected. VPN functionality will not work until it is installed.");
    }
}

void RemoveOrphanedTunnel(TunnelState& state) {
    const TunnelTimings& timings = state.timings;
    const NativeString wg = FindWgExe();
    if (!wg.empty()) {
        std::string output;
        if (RunCommand(os::ShowCommandLine(wg), &output, timings.orphanCheckTimeoutMs) == 0 &&
            !output.empty()) {
            NativeLog("WARNING: Found orphaned " + std::string(kTunnelName) +
                      " tunnel, cleaning up...");
            UninstallTunnelService(timings);
        }
    }
    DeleteLeftOverConfig();
    AdoptLeftBlock(state);
}

void TearDownOnExit(TunnelState& state, std::string_view logText, KillSwitchOnExit killSwitch) {
    if (state.tunnelActive) {
        NativeLog(logText);
        UninstallTunnelService(state.timings);
        DeleteTunnelConfig(state);
        state.tunnelActive = false;
    }
    if (killSwitch == KillSwitchOnExit::lift) {
        state.wantedEndpoint.clear();
        EndTunnelBlock(state);
    }
}

}  // namespace quillmere::tunnel
