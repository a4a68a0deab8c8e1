#pragma once

#include <string>
#include <string_view>

#include "quillmere/tunnel/native_string.h"
#include "quillmere/tunnel/tunnel_state.h"
#include "quillmere/tunnel/tunnel_timings.h"

namespace quillmere::tunnel {

// Installs the tunnel from the configuration file, after removing a tunnel of the same name.
// On failure returns false and sets the failure text. The tools print a key they reject: the
// file's private key is hidden in every output this logs or returns.
bool InstallTunnelService(const NativeString& configPath, std::string_view privateKey,
                          std::string& failureText, const TunnelTimings& timings = {});

// Removes the tunnel; the outcome is only logged.
void UninstallTunnelService(const TunnelTimings& timings = {});

// Start-up: warns when the host lacks the rights to install a tunnel (root, Administrator).
void ReportAdminRights();

// Start-up: logs whether the WireGuard tools are installed.
void ReportWireGuardPresence();

// Start-up: removes a tunnel of the system's name left running by an earlier run. The kill
// switch's block it left stays (and is adopted into the state) when it was recorded as wanted;
// any other block goes.
void RemoveOrphanedTunnel(TunnelState& state);

// The log lines of the teardowns of an active tunnel: the window's two, and the helper's when
// its host is gone.
inline constexpr std::string_view kOnDestroyTeardownText = "OnDestroy: Tearing down active tunnel";
inline constexpr std::string_view kDestructorTeardownText = "Destructor: cleaning up active tunnel";
inline constexpr std::string_view kInputClosedTeardownText =
    "Helper: ending, tearing down active tunnel";

// Whether the window's teardown has anything to do: a tunnel, or the kill switch's block of a
// tunnel that vanished.
inline bool NeedsTeardownOnExit(const TunnelState& state) {
    return state.tunnelActive || state.killSwitchUp;
}

// Whether a teardown at exit lifts the kill switch's block: the window closing does; a helper
// whose host is gone keeps it, as the tunnel was still wanted (the next start lifts it).
enum class KillSwitchOnExit { lift, keep };

// Window destruction: tears an active tunnel down and deletes its configuration file.
void TearDownOnExit(TunnelState& state, std::string_view logText,
                    KillSwitchOnExit killSwitch = KillSwitchOnExit::lift);

}  // namespace quillmere::tunnel
