#include "quillmere/tunnel/kill_switch_control.h"

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/kill_switch.h"

namespace quillmere::tunnel {

bool RaiseKillSwitch(TunnelState& state, std::string_view endpoint, std::string& failureText) {
    if (os::PutKillSwitchInPlace(endpoint, state.allowLocalNetwork, state.timings,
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
        os::FollowTunnelEndpoint(state.allowLocalNetwork, state.timings, endpointInUse,
                                 state.killSwitchAppliedTo, failureText)) {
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

bool SwitchKillSwitch(TunnelState& state, bool on, std::string& failureText) {
    state.killSwitch = on;
    NativeLog(std::string("Kill switch turned ") + (on ? "on" : "off"));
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
    return RaiseKillSwitch(state, state.wantedEndpoint, failureText);
}

std::string KillSwitchFailureMessage(std::string_view failureText) {
    return "The kill switch could not block traffic outside the tunnel: " +
           std::string(failureText);
}

}  // namespace quillmere::tunnel
