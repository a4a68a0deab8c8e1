/*
 * Compares two snapshots of the connection and words at most one notice for the step between them.
 * A change of state is judged first and settles the matter, even when it yields no notice. Only
 * with the state unchanged does a change of health while connected count, and after that a new
 * error message.
 */
#include "app/models/connection_notice.h"

namespace {

using State = VpnConnectionState;
using Urgency = ConnectionNotice::Urgency;

// An empty text counts as missing, so a notice made with it never has an empty body.
std::string orDefault(const std::optional<std::string>& text, const char* fallback) {
    return text && !text->empty() ? *text : std::string(fallback);
}

std::optional<ConnectionNotice> stateNotice(const ConnectionNotice::Snapshot& before,
                                            const ConnectionNotice::Snapshot& after) {
    switch (after.state) {
        case State::connected:
            // Only the step from connecting is announced; reaching connected from error or
            // disconnecting stays silent.
            if (before.state != State::connecting) {
                return std::nullopt;
            }
            return ConnectionNotice{"Connected",
                                    after.server.empty()
                                        ? "Your connection is protected."
                                        : "Your connection to " + after.server + " is protected.",
                                    Urgency::normal};
        case State::error:
            // From connected: the tunnel dropped, its helper stopped or the session ended.
            if (before.state == State::connected) {
                return ConnectionNotice{
                    "Disconnected",
                    orDefault(after.errorMessage, "The VPN connection ended unexpectedly."),
                    Urgency::critical};
            }
            // Every other earlier state ends here, so an error after disconnecting is also worded
            // as a failed connection.
            return ConnectionNotice{"Connection failed",
                                    orDefault(after.errorMessage, "The VPN could not connect."),
                                    Urgency::critical};
        case State::disconnected:
            // A disconnect the user asked for passes through disconnecting; only its failure
            // is worth a notice.
            if (before.state == State::connected) {
                return ConnectionNotice{"Disconnected", "The VPN connection ended.",
                                        Urgency::critical};
            }
            if (before.state == State::disconnecting && after.errorMessage) {
                return ConnectionNotice{"Could not disconnect", *after.errorMessage,
                                        Urgency::critical};
            }
            return std::nullopt;
        case State::connecting:
        case State::disconnecting:
            return std::nullopt;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new state is not handled.
    return std::nullopt;
}

std::optional<ConnectionNotice> healthNotice(ConnectionHealth health) {
    switch (health) {
        case ConnectionHealth::good:
            // Recovery is silent: going from noTraffic back to good gives no notice.
            return std::nullopt;
        case ConnectionHealth::noHandshake:
            return ConnectionNotice{"Server not answering",
                                    "The VPN server has not answered the tunnel's key exchange.",
                                    Urgency::normal};
        case ConnectionHealth::noTraffic:
            return ConnectionNotice{
                "No traffic", "Data goes into the tunnel but nothing comes back.", Urgency::normal};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ConnectionNotice> ConnectionNotice::between(const Snapshot& before,
                                                          const Snapshot& after) {
    // A step from connecting to connected that also changes the health gives just the "Connected"
    // notice.
    if (after.state != before.state) {
        return stateNotice(before, after);
    }
    if (after.state == State::connected && after.health != before.health) {
        return healthNotice(after.health);
    }
    // A failure that leaves the state as it was: the server list, the kill switch.
    if (after.errorMessage && after.errorMessage != before.errorMessage) {
        return ConnectionNotice{"Quillmere error", *after.errorMessage, Urgency::critical};
    }
    return std::nullopt;
}
