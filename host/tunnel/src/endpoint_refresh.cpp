/*
 * Re-applies the wanted endpoint to a running tunnel when the default route changes or on request.
 * RememberNetwork stores the route signature that later refreshes compare with, so it has to run
 * first; without a stored signature a refresh does nothing. A successful re-apply is followed by
 * an update of the kill switch.
 */
#include "quillmere/tunnel/endpoint_refresh.h"

#include "quillmere/tunnel/kill_switch_control.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/network_route.h"

namespace quillmere::tunnel {

void RememberNetwork(TunnelState& state) {
    state.defaultRoute = os::DefaultRouteSignature();
    state.networkChanges = 0;
}

void RefreshEndpointAfterNetworkChange(TunnelState& state) {
    if (!state.tunnelActive || !state.defaultRoute || state.wantedEndpoint.empty()) {
        return;
    }
    const std::optional<std::string> now = os::DefaultRouteSignature();
    if (!now || *now == *state.defaultRoute) {
        return;
    }
    // Stored before the attempt, so a failed re-apply is not repeated until the route changes
    // again. An empty signature is stored too: going from A to none and back to A counts one
    // change and re-applies once.
    state.defaultRoute = now;
    if (now->empty()) {
        NativeLog("Network changed: no default route; the endpoint is re-applied when one returns");
        return;
    }
    ++state.networkChanges;
    NativeLog("Network changed (default route: " + EscapeForLog(*now) +
              "): re-applying the endpoint " + EscapeForLog(state.wantedEndpoint));
    std::string appliedTo;
    std::string failureText;
    if (!ReapplyEndpointNow(state, appliedTo, failureText)) {
        NativeLog("WARNING: Could not re-apply the endpoint: " + EscapeForLog(failureText));
    }
}

bool ReapplyEndpointNow(TunnelState& state, std::string& appliedTo, std::string& failureText) {
    if (!state.tunnelActive || state.wantedEndpoint.empty()) {
        failureText = "no tunnel is up";
        return false;
    }
    if (!os::ReapplyEndpoint(state.wantedEndpoint, state.peerPublicKey, state.timings, appliedTo,
                             failureText)) {
        return false;
    }
    NativeLog("Endpoint re-applied without reconnecting: " + EscapeForLog(appliedTo));
    // The block lets through only the address it was written for.
    std::string blockFailure;
    // The endpoint has already been re-applied, so a failure here is logged and the call still
    // succeeds.
    if (!FollowKillSwitch(state, blockFailure)) {
        NativeLog("WARNING: The kill switch did not follow the endpoint: " +
                  EscapeForLog(blockFailure));
    }
    return true;
}

}  // namespace quillmere::tunnel
