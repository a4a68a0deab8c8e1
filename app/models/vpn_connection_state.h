#pragma once

// The connection state machine of the VPN state object.
enum class VpnConnectionState {
    disconnected,   // no tunnel; the initial state and the end of every disconnect
    connecting,     // a session is being opened and the tunnel brought up
    connected,      // the tunnel is up; the timers run
    disconnecting,  // the tunnel is being taken down and the session closed
    error,          // the last connect failed; errorMessage says why
};

// The state's name as written in logs and shown in tests.
const char* toString(VpnConnectionState state);

// An operation is under way: the tunnel is being brought up or taken down.
constexpr bool isBusy(VpnConnectionState state) {
    return state == VpnConnectionState::connecting || state == VpnConnectionState::disconnecting;
}

constexpr bool isConnected(VpnConnectionState state) {
    return state == VpnConnectionState::connected;
}
