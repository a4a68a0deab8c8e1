#pragma once

#include "app/models/connection_health.h"
#include "app/models/vpn_connection_state.h"
#include "app/providers/vpn_provider.h"

// What the dashboard's error banner offers. The banner shows the last failure while no
// connection is up or under way, and its "Retry" repeats what failed; while a connection is up
// but carries no traffic it offers "Reconnect".
enum class ErrorBannerAction {
    none,           // no banner
    connectAgain,   // a connect failed (state error)
    loadServers,    // the server catalogue could not be loaded
    tearDownAgain,  // the tunnel could not be taken down
    reconnect,      // connected, but the connection's health is not good
};

ErrorBannerAction errorBannerActionFor(VpnConnectionState state, VpnProvider::Failure failure,
                                       ConnectionHealth health = ConnectionHealth::good);
