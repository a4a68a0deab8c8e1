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

struct StateCase {
    State state;
    const char* pill;
    const QColor AppColorsExtension::*pillColor;
    const char* captionWithServer;
    const char* captionWithoutServer;
};

class DashboardStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(DashboardStateTest, PillAndCaption) {
    const StateCase& c = GetParam();
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    const StatusPill::Look look = StatusPill::lookOf(c.state, colors);
    EXPECT_EQ(look.label, c.pill);
    EXPECT_EQ(look.color, colors.*c.pillColor);

    const bool connected = c.state == State::connected;
    const bool busy = c.state == State::connecting || c.state == State::disconnecting;
    EXPECT_EQ(OrbColumn::captionFor({c.state, true, connected, busy}), c.captionWithServer);
    EXPECT_EQ(OrbColumn::captionFor({c.state, false, connected, busy}), c.captionWithoutServer);
}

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

VpnSessionStats liveStats() {
    return VpnSessionStats(std::chrono::seconds(3725), 2048, 1536);
}

std::vector<QString> values(const InfoCardsColumn::Inputs& inputs) {
    std::vector<QString> result;
    for (const InfoCard::Content& card : InfoCardsColumn::cardsFor(inputs)) {
        result.push_back(card.value);
    }
    return result;
}

TEST(InfoCardsTest, NotConnectedShowsPlaceholdersWhateverTheCounters) {
    const InfoCardsColumn::Inputs inputs{VpnServer("jp", "Tokyo 1", "Japan", 20), liveStats(),
                                         std::string("10.8.0.2/32"), false};
    EXPECT_EQ(values(inputs),
              (std::vector<QString>{"Tokyo 1, Japan", "--:--:--", "\u2014", "0 B/s", "0 B/s"}));
    const auto cards = InfoCardsColumn::cardsFor(inputs);
    EXPECT_EQ(cards[0].caption, "WireGuard");
    EXPECT_EQ(cards[0].label, "SELECTED SERVER");
    EXPECT_TRUE(cards[3].label.isEmpty());
    EXPECT_EQ(cards[3].caption, "Download");
    EXPECT_EQ(cards[4].caption, "Upload");
}

TEST(InfoCardsTest, ConnectedShowsTheSessionWithoutPerSecondUnits) {
    const InfoCardsColumn::Inputs inputs{VpnServer("jp", "Tokyo 1", "Japan", 20), liveStats(),
                                         std::string("10.8.0.2/32"), true};
    EXPECT_EQ(values(inputs), (std::vector<QString>{"Tokyo 1, Japan", "01:02:05", "10.8.0.2/32",
                                                    "1.5 KB", "2.0 KB"}));
}

TEST(InfoCardsTest, NoServerAndNoAddress) {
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
};

class ErrorBannerActionTest : public testing::TestWithParam<BannerCase> {};

TEST_P(ErrorBannerActionTest, RetryRepeatsWhatFailed) {
    EXPECT_EQ(errorBannerActionFor(GetParam().state, GetParam().failure), GetParam().action);
}

using Failure = VpnProvider::Failure;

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
        BannerCase{State::disconnecting, Failure::disconnect, ErrorBannerAction::none}));

}  // namespace
