#include "quillmere/tunnel/os/kill_switch.h"

#include "quillmere/tunnel/allowed_ips_split.h"

namespace quillmere::tunnel::os {

// WireGuard for Windows blocks untunnelled traffic itself while a tunnel whose one peer
// holds a /0 runs, and lifts that block when the tunnel service stops: the switch is the
// choice of AllowedIPs in the configuration file.
// WireGuard for Windows' block is all or nothing: it cannot let the local network through.
bool PutKillSwitchInPlace(std::string_view /*endpoint*/, bool /*allowLocalNetwork*/,
                          const BackendReach& /*backend*/, const TunnelTimings& /*timings*/,
                          std::string& appliedTo, std::string& endpointAllowed,
                          std::string& /*failureText*/) {
    appliedTo.clear();
    endpointAllowed.clear();
    return true;
}

bool FollowTunnelEndpoint(bool /*allowLocalNetwork*/, const BackendReach& /*backend*/,
                          const TunnelTimings& /*timings*/, std::string_view /*endpointInUse*/,
                          std::string& /*appliedTo*/, std::string& /*failureText*/) {
    return true;
}

// The system's block goes with the tunnel service: nothing outlives a run.
bool RestoreWantedKillSwitch(const BackendReach& /*backend*/, const TunnelTimings& /*timings*/,
                             std::string& /*appliedTo*/) {
    return false;
}

// WireGuard for Windows has no block without a tunnel: "Always require VPN" is Linux's.
bool PutBlockWithoutTunnel(const BackendReach& /*backend*/, bool /*allowLocalNetwork*/,
                           const TunnelTimings& /*timings*/, std::string& /*appliedTo*/,
                           std::string& failureText) {
    failureText = "this system cannot block traffic while no tunnel is up";
    return false;
}

// Nothing to let past a block that does not exist without a tunnel.
bool ResolveBackend(std::string_view /*backend*/, BackendReach& /*reach*/,
                    std::string& /*failureText*/) {
    return true;
}

bool RecordLockdown(const std::string& /*folder*/, const BackendReach& /*backend*/) {
    return false;
}

std::optional<BackendReach> RecordedLockdown(const std::string& /*folder*/) {
    return std::nullopt;
}

void ForgetLockdown(const std::string& /*folder*/) {}

bool RaiseRecordedLockdown(const std::string& /*folder*/, const TunnelTimings& /*timings*/,
                           std::string& failureText) {
    failureText = "this system cannot block traffic while no tunnel is up";
    return false;
}

void LiftKillSwitch(const TunnelTimings& /*timings*/) {}

bool SystemRoutesIpv6() {
    return true;
}

std::string InterfaceLinesOfOurOwn() {
    return {};
}

// The AllowedIPs as given: a /0 keeps WireGuard for Windows' block.
bool KillSwitchWhenNotNamed() {
    return true;
}

// Two halves route the same as a /0 but leave WireGuard's own block off.
std::string AllowedIpsAsWritten(std::string_view allowedIps, bool killSwitch) {
    return killSwitch ? std::string(allowedIps) : SplitDefaultRoutes(allowedIps);
}

}  // namespace quillmere::tunnel::os
