// The dashboard's tables: pill, caption and info cards in each connection state.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/providers/vpn_provider.h"
#include "app/theme/app_theme.h"
#include "app/widgets/home/dashboard/error_banner_action.h"
#include "app/widgets/home/dashboard/info_cards_column.h"
#include "app/widgets/home/orb/orb_column.h"
#include "app/widgets/home/orb/status_pill.h"

namespace {

using State = VpnConnectionState;

// One row per connection state: the pill's text and colour, and the caption with and without a
// selected server.
struct StateCase {
    State state;
    const char* pill;
    // A pointer to member names the theme's colour slot instead of a colour value, so the rows
    // stay valid when the palette changes.
    const QColor AppColorsExtension::*pillColor;
    const char* captionWithServer;
    const char* captionWithoutServer;
};

class DashboardStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(DashboardStateTest, PillAndCaption) {
    const StateCase& c = GetParam();
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    // This overload takes no health; DashboardHealthTest covers the one that does.
    const StatusPill::Look look = StatusPill::lookOf(c.state, colors);
    EXPECT_EQ(look.label, c.pill);
    // Applies the row's member pointer to the dark theme's colours, the same object lookOf() was
    // given.
    EXPECT_EQ(look.color, colors.*c.pillColor);

    // The two calls differ in the second input alone, whether a server is selected. Health is good
    // and both reports are empty, so nothing can take the place of the state's own caption.
    EXPECT_EQ(
        OrbColumn::captionFor({c.state, true, ConnectionHealth::good, std::nullopt, std::nullopt}),
        c.captionWithServer);
    EXPECT_EQ(
        OrbColumn::captionFor({c.state, false, ConnectionHealth::good, std::nullopt, std::nullopt}),
        c.captionWithoutServer);
}

// The two captions differ for disconnected and error, where a tap would start a connection and so
// needs a server. In the other three states the selection makes no difference and both columns
// hold the same text.
INSTANTIATE_TEST_SUITE_P(
    States, DashboardStateTest,
    testing::Values(StateCase{State::disconnected, "DISCONNECTED", &AppColorsExtension::textMuted,
                              "Tap to secure your connection", "Select a server to connect"},
                    StateCase{State::connecting, "CONNECTING", &AppColorsExtension::warning,
                              "Please wait...", "Please wait..."},
                    StateCase{State::connected, "PROTECTED", &AppColorsExtension::success,
                              "Your connection is protected", "Your connection is protected"},
                    StateCase{State::disconnecting, "DISCONNECTING", &AppColorsExtension::warning,
                              "Please wait...", "Please wait..."},
                    StateCase{State::error, "ERROR", &AppColorsExtension::danger,
                              "Tap to secure your connection", "Select a server to connect"}));

// A connection that is up but carries no traffic says so beside the state, in the warning
// colour; in any other state the health is not shown.
struct HealthCase {
    State state;
    ConnectionHealth health;
    const char* pill;
    const QColor AppColorsExtension::*pillColor;
    const char* caption;
    // Whether the caption counts as a warning, checked apart from its wording: a row can have the
    // right text and still fail here.
    bool captionWarns;
};

class DashboardHealthTest : public testing::TestWithParam<HealthCase> {};

TEST_P(DashboardHealthTest, PillAndCaption) {
    const HealthCase& c = GetParam();
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    // The health goes in beside the state, so the pill may differ from the one the state alone
    // gives.
    const StatusPill::Look look = StatusPill::lookOf(c.state, c.health, colors);
    EXPECT_EQ(look.label, c.pill);
    EXPECT_EQ(look.color, colors.*c.pillColor);
    // A server is always selected here, which is why the error row expects "Tap to secure your
    // connection" and not the request to select one. Both reports stay empty.
    const OrbColumn::Inputs inputs{c.state, true, c.health, std::nullopt, std::nullopt};
    EXPECT_EQ(OrbColumn::captionFor(inputs), c.caption);
    EXPECT_EQ(OrbColumn::captionWarns(inputs), c.captionWarns);
}

INSTANTIATE_TEST_SUITE_P(
    Healths, DashboardHealthTest,
    testing::Values(HealthCase{State::connected, ConnectionHealth::good, "PROTECTED",
                               &AppColorsExtension::success, "Your connection is protected", false},
                    HealthCase{State::connected, ConnectionHealth::noTraffic,
                               "CONNECTED \u2014 NO TRAFFIC", &AppColorsExtension::warning,
                               "Nothing is coming back through the tunnel", true},
                    HealthCase{State::connected, ConnectionHealth::noHandshake,
                               "CONNECTED \u2014 NO HANDSHAKE", &AppColorsExtension::warning,
                               "The server is not answering", true},
                    HealthCase{State::error, ConnectionHealth::noTraffic, "ERROR",
                               &AppColorsExtension::danger, "Tap to secure your connection", false},
                    HealthCase{State::disconnecting, ConnectionHealth::noHandshake, "DISCONNECTING",
                               &AppColorsExtension::warning, "Please wait...", false}));

// After a resume the caption says what the client did about the tunnel, while it is up and
// healthy; a health warning comes first, and no other state shows it.
struct ResumeCaptionCase {
    State state;
    ConnectionHealth health;
    const char* caption;
};

class DashboardResumeCaptionTest : public testing::TestWithParam<ResumeCaptionCase> {};

TEST_P(DashboardResumeCaptionTest, Caption) {
    const ResumeCaptionCase& c = GetParam();
    // The resume report is the same in every row and the network report is empty, so state and
    // health alone decide whether the report is shown.
    const OrbColumn::Inputs inputs{c.state, true, c.health, "Back from sleep: the tunnel is up",
                                   std::nullopt};
    EXPECT_EQ(OrbColumn::captionFor(inputs), c.caption);
}

// The rows give the order of precedence: connected and healthy shows the report, a missing
// handshake replaces it, and a state other than connected ignores it.
INSTANTIATE_TEST_SUITE_P(
    States, DashboardResumeCaptionTest,
    testing::Values(ResumeCaptionCase{State::connected, ConnectionHealth::good,
                                      "Back from sleep: the tunnel is up"},
                    ResumeCaptionCase{State::connected, ConnectionHealth::noHandshake,
                                      "The server is not answering"},
                    ResumeCaptionCase{State::connecting, ConnectionHealth::good,
                                      "Please wait..."}));

// After a network change the caption says what became of the tunnel, over a resume report and
// under a health warning, and only while connected.
struct NetworkCaptionCase {
    State state;
    ConnectionHealth health;
    // Set in one row, where both reports compete for the caption.
    std::optional<std::string> resumeReport;
    const char* caption;
};

class DashboardNetworkCaptionTest : public testing::TestWithParam<NetworkCaptionCase> {};

TEST_P(DashboardNetworkCaptionTest, Caption) {
    const NetworkCaptionCase& c = GetParam();
    // The last input is the network report, the same in every row; the one before it is the row's
    // resume report.
    const OrbColumn::Inputs inputs{c.state, true, c.health, c.resumeReport,
                                   "Network changed: tunnel re-established"};
    EXPECT_EQ(OrbColumn::captionFor(inputs), c.caption);
}

// Taken in order: the network report shows by itself, wins over a resume report, gives way to a
// health warning, and is ignored while disconnecting.
INSTANTIATE_TEST_SUITE_P(
    States, DashboardNetworkCaptionTest,
    testing::Values(NetworkCaptionCase{State::connected, ConnectionHealth::good, std::nullopt,
                                       "Network changed: tunnel re-established"},
                    NetworkCaptionCase{State::connected, ConnectionHealth::good,
                                       "Back from sleep: the tunnel is up",
                                       "Network changed: tunnel re-established"},
                    NetworkCaptionCase{State::connected, ConnectionHealth::noTraffic, std::nullopt,
                                       "Nothing is coming back through the tunnel"},
                    NetworkCaptionCase{State::disconnecting, ConnectionHealth::good, std::nullopt,
                                       "Please wait..."}));

VpnSessionStats liveStats() {
    return VpnSessionStats(std::chrono::seconds(3725), 2048, 1536);
}

// Reduces the cards to their values in display order, so one comparison checks the number of
// cards, their order and their text: server, duration, address, download, upload, DNS.
std::vector<QString> values(const InfoCardsColumn::Inputs& inputs) {
    std::vector<QString> result;
    for (const InfoCard::Content& card : InfoCardsColumn::cardsFor(inputs)) {
        result.push_back(card.value);
    }
    return result;
}

TEST(InfoCardsTest, NotConnectedShowsPlaceholdersWhateverTheCounters) {
    // The last input says not connected, yet live counters and an address are passed in, to show
    // that they are ignored. The server card does not depend on the connection and keeps its
    // value.
    const InfoCardsColumn::Inputs inputs{VpnServer("jp", "Tokyo 1", "Japan", 20), liveStats(),
                                         std::string("10.8.0.2/32"), false};
    EXPECT_EQ(values(inputs), (std::vector<QString>{"Tokyo 1, Japan", "--:--:--", "\u2014", "0 B/s",
                                                    "0 B/s", "\u2014"}));
    const auto cards = InfoCardsColumn::cardsFor(inputs);
    EXPECT_EQ(cards[0].caption, "WireGuard");
    EXPECT_EQ(cards[0].label, "SELECTED SERVER");
    // The traffic cards carry no label; their caption tells download from upload.
    EXPECT_TRUE(cards[3].label.isEmpty());
    EXPECT_EQ(cards[3].caption, "Download");
    EXPECT_EQ(cards[4].caption, "Upload");
}

TEST(InfoCardsTest, ConnectedShowsTheSessionWithoutPerSecondUnits) {
    // The same inputs as in the test above except for the connected flag, so the differences in
    // the values come from that flag. The DNS card still shows a dash because no DNS servers are
    // set.
    const InfoCardsColumn::Inputs inputs{VpnServer("jp", "Tokyo 1", "Japan", 20), liveStats(),
                                         std::string("10.8.0.2/32"), true};
    EXPECT_EQ(values(inputs), (std::vector<QString>{"Tokyo 1, Japan", "01:02:05", "10.8.0.2/32",
                                                    "1.5 KB", "2.0 KB", "\u2014"}));
}

struct DnsCardCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    bool connected;
    std::optional<std::string> dns;
    // Decides the label and the caption, connected or not, while the value depends on the
    // connection and on dns.
    bool custom;
    const char* label;
    const char* value;
    const char* caption;
};

class DnsCardTest : public testing::TestWithParam<DnsCardCase> {};

TEST_P(DnsCardTest, ShowsTheServersInUseAndWhetherTheyAreTheUsersOwn) {
    const DnsCardCase& c = GetParam();
    InfoCardsColumn::Inputs inputs{VpnServer("jp", "Tokyo 1", "Japan", 20), liveStats(),
                                   std::string("10.8.0.2/32"), c.connected};
    // The initialiser above stops at the connected flag, so the DNS fields are set by name.
    inputs.dns = c.dns;
    inputs.customDns = c.custom;
    // kDnsCard finds the card by its position, and the copy outlives the list that cardsFor()
    // returns.
    const InfoCard::Content card = InfoCardsColumn::cardsFor(inputs)[InfoCardsColumn::kDnsCard];
    EXPECT_EQ(card.label, c.label);
    EXPECT_EQ(card.value, c.value);
    EXPECT_EQ(card.caption, c.caption);
}

// The third row passes an address while disconnected and expects a dash, yet keeps "CUSTOM DNS":
// the servers belong to a running connection, the kind also describes the next one. The lambda
// names each case after its first field instead of a number.
INSTANTIATE_TEST_SUITE_P(
    States, DnsCardTest,
    testing::Values(DnsCardCase{"SessionsServers", true, "9.9.9.9, 1.0.0.1", false, "DNS",
                                "9.9.9.9, 1.0.0.1", "Given by the VPN server"},
                    DnsCardCase{"CustomServers", true, "10.64.0.53, fd64::53", true, "CUSTOM DNS",
                                "10.64.0.53, fd64::53", "Your own servers"},
                    DnsCardCase{"DisconnectedShowsNoServersButTheNextConnectsKind", false,
                                "10.64.0.53", true, "CUSTOM DNS", "\u2014", "Your own servers"},
                    DnsCardCase{"DisconnectedWithTheSessionsServersNext", false, std::nullopt,
                                false, "DNS", "\u2014", "Given by the VPN server"}),
    [](const testing::TestParamInfo<DnsCardCase>& info) { return std::string(info.param.name); });

TEST(InfoCardsTest, NoServerAndNoAddress) {
    // Connected with neither a server nor an address: the flag alone must not make the cards read
    // a value that is absent, so both fall back to placeholder text.
    const InfoCardsColumn::Inputs inputs{std::nullopt, liveStats(), std::nullopt, true};
    const auto cards = InfoCardsColumn::cardsFor(inputs);
    EXPECT_EQ(cards[0].value, "None selected");
    EXPECT_EQ(cards[0].caption, "Choose a server");
    EXPECT_EQ(cards[2].value, "\u2014");
}

struct BannerCase {
    State state;
    VpnProvider::Failure failure;
    ErrorBannerAction action;
    // Last and with a default, so rows in which health plays no part can leave it out.
    ConnectionHealth health = ConnectionHealth::good;
};

class ErrorBannerActionTest : public testing::TestWithParam<BannerCase> {};

TEST_P(ErrorBannerActionTest, RetryRepeatsWhatFailed) {
    // The action follows from these three values alone, so the table needs no provider or widget.
    EXPECT_EQ(errorBannerActionFor(GetParam().state, GetParam().failure, GetParam().health),
              GetParam().action);
}

using Failure = VpnProvider::Failure;

// A failure gets its own retry when the tunnel is at rest: connect after an error, loading servers
// or tearing down again while disconnected. While connecting or disconnecting no action is
// offered, whatever failed. When connected, a failed server load offers nothing, but bad health
// offers a reconnect even though no failure is recorded. The last two rows show that bad health
// counts only while connected: disconnecting still gives none, and a failed connect still gives
// connectAgain.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorBannerActionTest,
    testing::Values(
        BannerCase{State::disconnected, Failure::none, ErrorBannerAction::none},
        BannerCase{State::error, Failure::none, ErrorBannerAction::none},
        BannerCase{State::error, Failure::connect, ErrorBannerAction::connectAgain},
        BannerCase{State::disconnected, Failure::loadServers, ErrorBannerAction::loadServers},
        BannerCase{State::disconnected, Failure::disconnect, ErrorBannerAction::tearDownAgain},
        BannerCase{State::connected, Failure::loadServers, ErrorBannerAction::none},
        BannerCase{State::connecting, Failure::connect, ErrorBannerAction::none},
        BannerCase{State::disconnecting, Failure::disconnect, ErrorBannerAction::none},
        BannerCase{State::connected, Failure::none, ErrorBannerAction::reconnect,
                   ConnectionHealth::noTraffic},
        BannerCase{State::connected, Failure::none, ErrorBannerAction::reconnect,
                   ConnectionHealth::noHandshake},
        BannerCase{State::disconnecting, Failure::none, ErrorBannerAction::none,
                   ConnectionHealth::noTraffic},
        BannerCase{State::error, Failure::connect, ErrorBannerAction::connectAgain,
                   ConnectionHealth::noTraffic}));

}  // namespace
