#include "quillmere/tunnel/kill_switch_control.h"

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/kill_switch.h"

namespace quillmere::tunnel {

bool RaiseKillSwitch(TunnelState& state, std::string_view endpoint, std::string& failureText) {
    if (os::PutKillSwitchInPlace(endpoint, state.allowLocalNetwork, state.backend, state.timings,
                                 state.killSwitchAppliedTo, state.killSwitchEndpoint,
                                 failureText)) {
        state.killSwitchUp = true;
        // Switched on under an up tunnel: at once only WireGuard's own packets may pass.
        return !state.tunnelActive || FollowKillSwitch(state, failureText);
    }
    // Whatever was in place stays (nft replaces the table in one transaction or not at
    // all): a block that is up fails closed; the caller decides whether it goes.
    NativeLog("ERROR: Kill switch: " + EscapeForLog(failureText));
    return false;
}

bool FollowKillSwitch(TunnelState& state, std::string& failureText,
                      std::string_view endpointInUse) {
    if (!state.killSwitchUp ||
        os::FollowTunnelEndpoint(state.allowLocalNetwork, state.backend, state.timings,
                                 endpointInUse, state.killSwitchAppliedTo, failureText)) {
        return true;
    }
    NativeLog("ERROR: Kill switch: " + EscapeForLog(failureText));
    return false;
}

void LowerKillSwitch(TunnelState& state) {
    os::LiftKillSwitch(state.timings);
    state.killSwitchUp = false;
    state.killSwitchAppliedTo.clear();
    state.killSwitchEndpoint.clear();
}

bool HoldBlockWithoutTunnel(TunnelState& state, std::string& failureText) {
    if (os::PutBlockWithoutTunnel(state.backend, state.allowLocalNetwork, state.timings,
                                  state.killSwitchAppliedTo, failureText)) {
        state.killSwitchUp = true;
        state.killSwitchEndpoint.clear();
        return true;
    }
    NativeLog("ERROR: Kill switch: " + EscapeForLog(failureText));
    return false;
}

void EndTunnelBlock(TunnelState& state) {
    std::string failureText;
    if (state.lockdown) {
        // A block that could not be rewritten stays as it is: closed, not open.
        HoldBlockWithoutTunnel(state, failureText);
    } else if (state.killSwitchUp) {
        LowerKillSwitch(state);
    }
}

bool BlockWanted(const TunnelState& state) {
    return state.killSwitch || state.lockdown;
}

bool SwitchKillSwitch(TunnelState& state, bool on, std::string& failureText) {
    state.killSwitch = on;
    NativeLog(std::string("Kill switch turned ") + (on ? "on" : "off"));
    if (!on && state.lockdown) {
        // "Always require VPN" keeps the block whatever the kill switch says.
        return true;
    }
    if (!on) {
        LowerKillSwitch(state);
        return true;
    }
    if (state.killSwitchUp || state.wantedEndpoint.empty()) {
        return true;
    }
    // An up tunnel may use another address than its name gave first (a re-applied endpoint).
    return RaiseKillSwitch(state, state.wantedEndpoint, failureText) &&
           (!state.tunnelActive || FollowKillSwitch(state, failureText));
}

bool SwitchLocalNetwork(TunnelState& state, bool allow, std::string& failureText) {
    state.allowLocalNetwork = allow;
    NativeLog(std::string("Allow local network turned ") + (allow ? "on" : "off"));
    if (!state.killSwitchUp) {
        return true;
    }
    if (state.wantedEndpoint.empty()) {
        return HoldBlockWithoutTunnel(state, failureText);
    }
    return RaiseKillSwitch(state, state.wantedEndpoint, failureText);
}

bool SwitchLockdown(TunnelState& state, bool on, std::string_view backend,
                    std::string& failureText) {
    if (on && !backend.empty() && !os::ResolveBackend(backend, state.backend, failureText)) {
        NativeLog("ERROR: Kill switch: " + EscapeForLog(failureText));
        return false;
    }
    state.lockdown = on;
    NativeLog(std::string("Always require VPN turned ") + (on ? "on" : "off"));
    if (!on) {
        os::ForgetLockdown(state.lockdownFolder);
        const bool tunnelWanted = state.tunnelActive || !state.wantedEndpoint.empty();
        if (state.killSwitchUp && (!tunnelWanted || !state.killSwitch)) {
            LowerKillSwitch(state);
        }
        return true;
    }
    // Without its record lockdown still holds for this run; the log says why not beyond it.
    os::RecordLockdown(state.lockdownFolder, state.backend);
    if (state.wantedEndpoint.empty()) {
        return HoldBlockWithoutTunnel(state, failureText);
    }
    // Written again with the backend's exception, for the endpoint an up tunnel really uses.
    return RaiseKillSwitch(state, state.wantedEndpoint, failureText);
}

std::string KillSwitchFailureMessage(std::string_view failureText) {
    return "The kill switch could not block traffic outside the tunnel: " +
           std::string(failureText);
}

}  // namespace quillmere::tunnel
