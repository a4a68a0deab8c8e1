/*
 * Maps each connection state to its fixed name for logs and tests.
 */
#include "app/models/vpn_connection_state.h"

const char* toString(VpnConnectionState state) {
    switch (state) {
        case VpnConnectionState::disconnected:
            return "disconnected";
        case VpnConnectionState::connecting:
            return "connecting";
        case VpnConnectionState::connected:
            return "connected";
        case VpnConnectionState::disconnecting:
            return "disconnecting";
        case VpnConnectionState::error:
            return "error";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}
