/*
 * Checks that the dashboard follows its connection provider, with the services behind the provider
 * replaced by ones the tests control. A test either calls the provider or clicks a widget, then
 * reads the pill, caption, cards and banner. Provider calls are awaited to their end, while a
 * click only starts the work, so its result is polled for. Failures are set on the session,
 * catalogue or channel objects before the action that should meet them, and lifted before a retry.
 */
#include "app/screens/dashboard_view.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/services/tunnel_error.h"
#include "app/ui/action_button.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/dashboard/connection_panel.h"
#include "app/widgets/home/dashboard/error_banner.h"
#include "app/widgets/home/dashboard/info_cards_column.h"
#include "app/widgets/home/orb/connection_orb.h"
#include "app/widgets/home/orb/orb_column.h"
#include "app/widgets/home/orb/status_pill.h"
#include "tests/app/screens/vpn_screen_host.h"
#include "tests/app/support/paint_probe.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using State = VpnConnectionState;
using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;

class DashboardViewTest : public testing::Test {
protected:
    void SetUp() override {
        view = new DashboardView(screen.host.get());
        view->resize(VpnScreenHost::kWindow);
        // Qt reports a widget as visible only when its ancestors are shown too, so without this
        // the visibility checks on the banner and the note could not succeed.
        screen.host->show();
    }

    OrbColumn& orbColumn() const { return *view->panel()->orbColumn(); }
    // By the values the tests read, 0 holds the server, 1 the session time, 2 the tunnel address
    // and 3 a transfer rate; the DNS card is reached through its own constant.
    InfoCard& card(int index) const { return *view->panel()->infoCards()->card(index); }

    // The servers have to be loaded first, because loading is what selects the one that connect()
    // uses.
    void loadAndConnect() {
        awaitTask(screen.provider->loadServers());
        awaitTask(screen.provider->connect());
        ASSERT_EQ(screen.provider->connectionState(), State::connected);
    }

    VpnScreenHost screen;
    DashboardView* view = nullptr;
};

// No servers are loaded here, so this is the view before any selection exists.
TEST_F(DashboardViewTest, NothingSelectedAndDisconnected) {
    EXPECT_EQ(orbColumn().pill()->connectionState(), State::disconnected);
    EXPECT_EQ(orbColumn().caption()->text(), "Select a server to connect");
    EXPECT_EQ(card(0).content().value, "None selected");
    EXPECT_EQ(card(0).content().caption, "Choose a server");
    EXPECT_FALSE(view->banner()->isVisible());
}

TEST_F(DashboardViewTest, OrbPressConnectsAndTheCardsFollowTheSession) {
    awaitTask(screen.provider->loadServers());
    // Loading alone selects a server; the test never picks one.
    EXPECT_EQ(card(0).content().value, "Tokyo 1, Japan");
    EXPECT_EQ(orbColumn().caption()->text(), "Tap to secure your connection");

    orbColumn().orb()->click();
    // Read straight after the click, before the event loop runs again, so the view has to show the
    // connecting state within the click itself.
    EXPECT_EQ(orbColumn().pill()->connectionState(), State::connecting);
    EXPECT_EQ(orbColumn().caption()->text(), "Please wait...");
    ASSERT_TRUE(waitUntil([&] { return screen.provider->connectionState() == State::connected; }));
    EXPECT_EQ(orbColumn().caption()->text(), "Your connection is protected");
    EXPECT_EQ(card(2).content().value, "10.8.0.7/32");
    // A new session starts at zero; with no session the same card shows dashes, as checked after
    // the disconnect.
    EXPECT_EQ(card(1).content().value, "00:00:00");

    orbColumn().orb()->click();
    ASSERT_TRUE(
        waitUntil([&] { return screen.provider->connectionState() == State::disconnected; }));
    EXPECT_EQ(card(1).content().value, "--:--:--");
    EXPECT_EQ(card(3).content().value, "0 B/s");
}

TEST_F(DashboardViewTest, TheDnsCardShowsTheServersTheTunnelWasGiven) {
    InfoCard& dns = card(InfoCardsColumn::kDnsCard);
    // Set before connecting: the label changes at once, while the value stays a dash until there
    // is a tunnel to describe.
    screen.provider->setCustomDns(std::vector<std::string>{"10.64.0.53", "fd64::53"});
    EXPECT_EQ(dns.content().label, "CUSTOM DNS") << "the kind the next connect takes";
    EXPECT_EQ(dns.content().value, "\u2014");
    loadAndConnect();
    EXPECT_EQ(dns.content().value, "10.64.0.53, fd64::53");
    EXPECT_EQ(dns.accessibleName(), "CUSTOM DNS");
    EXPECT_EQ(dns.accessibleDescription(), "10.64.0.53, fd64::53");
    // Drawn under the address card, above the compact row, inside the column.
    EXPECT_GT(dns.geometry().top(), card(2).geometry().bottom());
    EXPECT_LT(dns.geometry().bottom(), card(3).geometry().top());

    // Off while connected: the card keeps telling what the live tunnel has.
    screen.provider->setCustomDns(std::nullopt);
    EXPECT_EQ(dns.content().label, "CUSTOM DNS");
    awaitTask(screen.provider->disconnect());
    // The changed setting reaches the label only now that the tunnel it contradicted is gone.
    EXPECT_EQ(dns.content().label, "DNS");
    awaitTask(screen.provider->connect());
    // These addresses appear although the setting is off and the session gave none, so they are
    // the fallback the tunnel was set up with.
    EXPECT_EQ(dns.content().value, "1.1.1.1, 1.0.0.1") << "the session named none";
    EXPECT_EQ(dns.content().caption, "Given by the VPN server");
}

// Under "Always require VPN" the dashboard says traffic is blocked whenever no tunnel is up,
// beside the usual caption, and says nothing of it while connected or with lockdown off.
TEST_F(DashboardViewTest, LockdownSaysTrafficIsBlockedWhileNoTunnelIsUp) {
    awaitTask(screen.provider->loadServers());
    const TextLabel& note = *orbColumn().blockedNote();
    EXPECT_FALSE(note.isVisible());
    screen.provider->setLockdown(true);
    EXPECT_TRUE(note.isVisible());
    EXPECT_EQ(note.text(), "Internet blocked: Always require VPN is on");
    EXPECT_EQ(orbColumn().caption()->text(), "Tap to secure your connection");
    // Polled because the layout places a newly shown note later. mapTo() turns the note's origin
    // into the column's coordinates for the comparison with the caption.
    EXPECT_TRUE(waitUntil([&] {
        return note.mapTo(&orbColumn(), QPoint()).y() > orbColumn().caption()->y();
    })) << "under the caption";

    orbColumn().orb()->click();
    // The note goes as soon as connecting starts, before the tunnel is up.
    EXPECT_FALSE(note.isVisible()) << "connecting";
    ASSERT_TRUE(waitUntil([&] { return screen.provider->connectionState() == State::connected; }));
    EXPECT_FALSE(note.isVisible());
    orbColumn().orb()->click();
    ASSERT_TRUE(
        waitUntil([&] { return screen.provider->connectionState() == State::disconnected; }));
    EXPECT_TRUE(note.isVisible());
    screen.provider->setLockdown(false);
    EXPECT_FALSE(note.isVisible());
}

TEST_F(DashboardViewTest, FailedConnectShowsTheBannerAndRetryConnectsAgain) {
    awaitTask(screen.provider->loadServers());
    // Makes the session request throw, which the provider has to turn into its error state and a
    // message instead of letting it escape.
    screen.sessions->connectFailure = std::make_exception_ptr(std::runtime_error("no capacity"));
    awaitTask(screen.provider->connect());
    ASSERT_EQ(screen.provider->connectionState(), State::error);
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_EQ(view->banner()->message(), QString::fromStdString(*screen.provider->errorMessage()));
    // The caption reads as it does when disconnected, so the banner is what tells the user about
    // the failure.
    EXPECT_EQ(orbColumn().caption()->text(), "Tap to secure your connection");

    screen.sessions->connectFailure = nullptr;
    view->banner()->retryButton()->click();
    // The banner has to go within the click, not when the second attempt ends.
    EXPECT_FALSE(view->banner()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return screen.provider->connectionState() == State::connected; }));
    // The failed attempt is recorded as well: one failure and one retry make 2.
    EXPECT_EQ(screen.sessions->connectedServers.size(), 2u);
}

TEST_F(DashboardViewTest, FailedLoadShowsTheBannerAndRetryLoadsAgain) {
    screen.catalogue->failure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    awaitTask(screen.provider->loadServers());
    ASSERT_TRUE(view->banner()->isVisible());
    screen.catalogue->failure = nullptr;
    view->banner()->retryButton()->click();
    // Would pass at once if the click had started no load; the fetch count below catches that,
    // since it would still be 1.
    ASSERT_TRUE(waitUntil([&] { return !screen.provider->isLoadingServers(); }));
    EXPECT_EQ(screen.catalogue->fetches, 2);
    EXPECT_FALSE(view->banner()->isVisible());
}

// Checks that the banner's retry repeats the step that failed: here a teardown, where the other
// tests expect a connect or a load.
TEST_F(DashboardViewTest, FailedTeardownShowsTheBannerAndRetryTearsDownAgain) {
    loadAndConnect();
    // The first teardown fails, the next one works.
    screen.channel->script("tearDownTunnel",
                           ChannelAnswer::of(MethodResponse::error("CHANNEL", "channel gone")));
    screen.channel->script("tearDownTunnel", ChannelAnswer::of(MethodResponse::success({})));
    awaitTask(screen.provider->disconnect());
    // The state is disconnected even though the teardown failed, so the banner is the only sign of
    // it in this test.
    ASSERT_EQ(screen.provider->connectionState(), State::disconnected);
    ASSERT_TRUE(view->banner()->isVisible());

    view->banner()->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        // The state already held before the retry, so the hidden banner is the part that shows the
        // retry worked.
        return screen.provider->connectionState() == State::disconnected &&
               !view->banner()->isVisible();
    })) << screen.provider->errorMessage().value_or("no error")
        << " " << toString(screen.provider->connectionState());
    // Counts the teardown calls the channel recorded. One scripted failure and one retry give 2; a
    // 1 would mean the banner was cleared without trying again.
    int teardowns = 0;
    for (const auto& method : screen.channel->methods()) {
        teardowns += method == "tearDownTunnel" ? 1 : 0;
    }
    EXPECT_EQ(teardowns, 2);
}

TEST_F(DashboardViewTest, OnlyTheConnectedPillGlows) {
    StatusPill& pill = *orbColumn().pill();
    // Just outside the capsule's right end, where only the glow reaches.
    const auto glowProbe = [&] {
        // Rendered anew on each call, so the same probe can compare the pill before and after
        // connecting.
        const QImage image = renderWidget(pill);
        const QRectF capsule = pill.capsuleRect();
        // Takes the pixel 4 past the right end at half height. The cast cuts the fraction: an end
        // at 120.5 gives x = 124.
        return pixelAt(image, QPoint(static_cast<int>(capsule.right()) + 4,
                                     static_cast<int>(capsule.center().y())));
    };
    // Fully transparent while disconnected, which also shows that the probe point lies outside the
    // capsule's own fill.
    EXPECT_EQ(glowProbe().alpha(), 0);
    loadAndConnect();
    const QColor glow = glowProbe();
    EXPECT_GT(glow.alpha(), 0);
    EXPECT_GT(glow.blue(), glow.red());  // cyan, not violet
}

}  // namespace
