#include "app/models/connection_notice.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using State = VpnConnectionState;
using Health = ConnectionHealth;
using Snapshot = ConnectionNotice::Snapshot;
using Urgency = ConnectionNotice::Urgency;

Snapshot at(State state, Health health = Health::good,
            std::optional<std::string> error = std::nullopt) {
    return Snapshot{state, health, "Tokyo #1", std::move(error)};
}

TEST(ConnectionNoticeTest, TellsWhatChangedOnItsOwnAndNothingTheUserAskedFor) {
    struct Case {
        const char* name;
        Snapshot before;
        Snapshot after;
        std::optional<ConnectionNotice> notice;
    };
    const std::string gone = "TUNNEL_GONE: The tunnel was removed outside Quillmere";
    const Case cases[] = {
        {"connect starts", at(State::disconnected), at(State::connecting), std::nullopt},
        {"connected", at(State::connecting), at(State::connected),
         ConnectionNotice{"Connected", "Your connection to Tokyo #1 is protected.",
                          Urgency::normal}},
        {"connect failed", at(State::connecting), at(State::error, Health::good, "boom"),
         ConnectionNotice{"Connection failed", "boom", Urgency::critical}},
        {"tunnel dropped", at(State::connected), at(State::error, Health::good, gone),
         ConnectionNotice{"Disconnected", gone, Urgency::critical}},
        {"the user's disconnect", at(State::connected), at(State::disconnecting), std::nullopt},
        {"the user's disconnect ends", at(State::disconnecting), at(State::disconnected),
         std::nullopt},
        {"disconnect failed", at(State::disconnecting),
         at(State::disconnected, Health::good, "Could not stop the tunnel"),
         ConnectionNotice{"Could not disconnect", "Could not stop the tunnel", Urgency::critical}},
        {"ended without a disconnect", at(State::connected), at(State::disconnected),
         ConnectionNotice{"Disconnected", "The VPN connection ended.", Urgency::critical}},
        {"no traffic", at(State::connected), at(State::connected, Health::noTraffic),
         ConnectionNotice{"No traffic", "Data goes into the tunnel but nothing comes back.",
                          Urgency::normal}},
        {"not answering", at(State::connected, Health::noTraffic),
         at(State::connected, Health::noHandshake),
         ConnectionNotice{"Server not answering",
                          "The VPN server has not answered the tunnel's key exchange.",
                          Urgency::normal}},
        {"traffic back", at(State::connected, Health::noTraffic), at(State::connected),
         std::nullopt},
        {"a tick", at(State::connected), at(State::connected), std::nullopt},
        {"an error without a state change", at(State::connected),
         at(State::connected, Health::good, "Kill switch failed"),
         ConnectionNotice{"Quillmere error", "Kill switch failed", Urgency::critical}},
        {"the same error again", at(State::error, Health::good, "boom"),
         at(State::error, Health::good, "boom"), std::nullopt},
        {"the error goes", at(State::error, Health::good, "boom"), at(State::error), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionNotice::between(c.before, c.after), c.notice);
    }
}

TEST(ConnectionNoticeTest, FallsBackToPlainTextsWithoutServerOrMessage) {
    const Snapshot connected{State::connected, Health::good, "", std::nullopt};
    const auto up = ConnectionNotice::between(
        Snapshot{State::connecting, Health::good, "", std::nullopt}, connected);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->body, "Your connection is protected.");
    const auto dropped = ConnectionNotice::between(
        connected, Snapshot{State::error, Health::good, "", std::nullopt});
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->body, "The VPN connection ended unexpectedly.");
}

}  // namespace
