/*
 * Runs the application widget in a real window against the development backend and checks which
 * screen the gate shows as the sign-in state changes. The tests type into the login form, trigger
 * buttons and run the event loop until the expected screen appears. A new sign-in must build a new
 * VPN subtree, while a notification with an unchanged client must keep the existing one. A
 * scripted channel takes the place of the tunnel and records the methods called on it.
 */
#include "app/root/auth_gate.h"

#include <chrono>
#include <memory>

#include <QTest>

#include <gtest/gtest.h>

#include "app/providers/auth_provider.h"
#include "app/providers/vpn_provider.h"
#include "app/root/skyharbor_app.h"
#include "app/root/vpn_subtree.h"
#include "app/screens/home_screen.h"
#include "app/screens/login_screen.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/widgets/common/gradient_button.h"
#include "app/widgets/home/nav/nav_item.h"
#include "app/widgets/home/nav/sidebar_nav.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using Showing = AuthGate::Showing;

class AuthGateTest : public DevBackendTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        window.resize(1280, 720);
        // The window is passed in as the parent, so the fixture holds a plain pointer and does not
        // delete the application itself.
        app = new SkyharborApp({backend->options(), channel, QString()}, &window);
        app->resize(window.size());
        window.show();
    }

    AuthGate& gate() const { return *app->gate(); }
    AuthProvider& auth() const { return *StateScope::read<AuthProvider>(app); }
    // Looks the screen up on each call because the gate replaces its screens; the cast gives null
    // while something other than the login is showing.
    LoginScreen* login() const { return qobject_cast<LoginScreen*>(gate().currentScreen()); }
    // Null while there is no subtree. The provider is read from the home screen's scope, so after
    // another sign-in this returns the new one.
    VpnProvider* vpn() const {
        return gate().vpnSubtree()
                   ? StateScope::read<VpnProvider>(gate().vpnSubtree()->homeScreen())
                   : nullptr;
    }

    void waitForLogin() {
        ASSERT_TRUE(waitUntil([&] { return gate().showing() == Showing::login; }));
    }

    // Returns straight after the trigger without waiting for the answer, which lets a test observe
    // the loading screen in between.
    void signIn(const char* password) {
        waitForLogin();
        QTest::keyClicks(login()->emailField()->lineEdit(), DevBackend::kEmail);
        QTest::keyClicks(login()->passwordField()->lineEdit(), password);
        login()->signInButton()->trigger();
    }

    void signInAndWaitForHome() {
        signIn(DevBackend::kPassword);
        ASSERT_TRUE(waitUntil([&] { return gate().showing() == Showing::home; }));
    }

    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
    QWidget window;
    SkyharborApp* app = nullptr;
};

TEST_F(AuthGateTest, StartsOnTheLoadingScreenThenShowsTheLogin) {
    // Has to be read before the first wait, because the gate moves on to the login while the event
    // loop runs.
    EXPECT_EQ(gate().showing(), Showing::loading);
    waitForLogin();
    EXPECT_NE(login(), nullptr);
    // The token store starts empty: no request was needed.
    EXPECT_TRUE(backend->requests().empty());
}

TEST_F(AuthGateTest, WrongPasswordComesBackToAFreshLoginWithTheError) {
    signIn("wrong password");
    EXPECT_EQ(gate().showing(), Showing::loading);
    waitForLogin();
    // Fetched again after the wait, since the form that was typed into has been replaced. The
    // empty fields show that this one is new, yet the error message must still reach it.
    LoginScreen* fresh = login();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->emailField()->text().isEmpty());
    EXPECT_TRUE(fresh->passwordField()->text().isEmpty());
    EXPECT_EQ(fresh->errorText()->text(), "Invalid email or password");
}

TEST_F(AuthGateTest, EverySignInBuildsANewVpnSubtree) {
    signInAndWaitForHome();
    VpnProvider* first = vpn();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gate().vpnSubtree()->client(), auth().authenticatedClient());
    EXPECT_EQ(first->connectionState(), VpnConnectionState::disconnected);
    // Waiting for the first list makes sure that this subtree's request is included in the count
    // at the end.
    ASSERT_TRUE(waitUntil([&] { return !first->servers().empty(); }));

    // A QPointer turns null when its object is destroyed, so it can be polled where a plain
    // pointer would dangle.
    QPointer<VpnSubtree> oldSubtree = gate().vpnSubtree();
    gate().vpnSubtree()->homeScreen()->sidebar()->signOutEntry()->trigger();
    EXPECT_EQ(gate().showing(), Showing::login);
    // The retired subtree goes once control is back in the event loop.
    ASSERT_TRUE(waitUntil([&] {
        // Qt holds back deleteLater() requests until control returns to a suitable event loop
        // level, so they are delivered explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return oldSubtree.isNull();
    }));

    signInAndWaitForHome();
    ASSERT_NE(vpn(), nullptr);
    EXPECT_EQ(vpn()->connectionState(), VpnConnectionState::disconnected);
    EXPECT_EQ(gate().vpnSubtree()->homeScreen()->selectedView(), HomeScreen::dashboard);
    ASSERT_TRUE(waitUntil([&] { return !vpn()->servers().empty(); }));
    // Two sign-ins give two requests, one from each subtree.
    EXPECT_EQ(backend->requestsTo("/servers").size(), 2u);
}

TEST_F(AuthGateTest, NotificationsWithTheSameClientKeepTheVpnProvider) {
    signInAndWaitForHome();
    VpnSubtree* subtree = gate().vpnSubtree();
    VpnProvider* provider = vpn();
    ASSERT_TRUE(waitUntil([&] { return !provider->servers().empty(); }));
    // The selection serves as a marker: together with the pointer comparisons below it shows that
    // the provider kept its state.
    provider->selectServer(provider->servers().back());

    // A failed sign-in while signed in notifies twice and keeps the tokens and the client.
    EXPECT_FALSE(awaitTask(auth().login(DevBackend::kEmail, "wrong password")));
    EXPECT_EQ(gate().showing(), Showing::home);
    EXPECT_EQ(gate().vpnSubtree(), subtree);
    EXPECT_EQ(vpn(), provider);
    EXPECT_EQ(provider->selectedServer(), provider->servers().back());
}

TEST_F(AuthGateTest, SigningOutWhileConnectedLeavesTheTunnelAndTheSession) {
    signInAndWaitForHome();
    VpnProvider* provider = vpn();
    // The test picks no server itself, so it waits until the provider has one selected before
    // connecting.
    ASSERT_TRUE(waitUntil([&] { return provider->selectedServer().has_value(); }));
    awaitTask(provider->connect());
    ASSERT_EQ(provider->connectionState(), VpnConnectionState::connected)
        << provider->errorMessage().value_or("");
    // The checks below concern only what happens after this point. The session opened above must
    // still be listed then, so the reset has to leave open sessions alone.
    backend->reset();

    gate().vpnSubtree()->homeScreen()->sidebar()->signOutEntry()->trigger();
    EXPECT_EQ(gate().showing(), Showing::login);
    // The absence of a request cannot be waited for as a condition, so the event loop runs for a
    // fixed time to give a late disconnect the chance to show up.
    runEventLoopFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(backend->requestsTo("/sessions/disconnect").empty());
    EXPECT_EQ(backend->openSessions().size(), 1u);
    for (const auto& method : channel->methods()) {
        EXPECT_NE(method, "tearDownTunnel");
    }
}

}  // namespace
