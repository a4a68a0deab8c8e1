#pragma once

#include <optional>
#include <string>

#include "app/models/connection_health.h"
#include "app/models/vpn_connection_state.h"

// What the desktop is told when the connection changes on its own: one notice per change at
// most, and none for what the user just asked for (a disconnect of their own).
struct ConnectionNotice {
    // How the desktop shows it: errors stay until dismissed where the desktop allows.
    enum class Urgency { normal, critical };

    // The parts of the VPN state a notice is made from.
    struct Snapshot {
        VpnConnectionState state = VpnConnectionState::disconnected;
        ConnectionHealth health = ConnectionHealth::good;
        std::string server;                       // the selected server's name, may be empty
        std::optional<std::string> errorMessage;  // as the dashboard shows it

        bool operator==(const Snapshot&) const = default;
    };

    std::string summary;
    std::string body;
    Urgency urgency = Urgency::normal;

    bool operator==(const ConnectionNotice&) const = default;

    // The notice for the step from one state to the next; none when nothing worth telling
    // happened.
    static std::optional<ConnectionNotice> between(const Snapshot& before, const Snapshot& after);
};
