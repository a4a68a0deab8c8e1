// The whole client in one process, driven like a user: the real app module (data/app.so)
// loaded by the engine, the host's tunnel controller on its thread driving the stand-in
// WireGuard tools, the reference backend on loopback. The test sees the app only through Qt's
// generic widget interfaces (class names, accessible names, line edits), as the module's
// classes are its own.
#include <chrono>
#include <string>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "quillmere_engine.h"
#include "tests/app/support/wait_until.h"
#include "tests/e2e/client/client_driver.h"
#include "tests/host/tunnel/support/scoped_env.h"

namespace {

using namespace std::chrono_literals;

using namespace client_driver;

// The engine's application object (a QApplication) before anything else makes a core one.
class EngineApplication : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        ASSERT_TRUE(QuillmereEnsureApplication());
    }
};

[[maybe_unused]] testing::Environment* const kEngineApplication =
    testing::AddGlobalTestEnvironment(new EngineApplication);

using ClientEndToEndTest = ClientTest;

TEST_F(ClientEndToEndTest, SignInSelectConnectCountersDisconnectSignOut) {
    // Tall enough for the whole catalogue, so picking a row needs no scrolling.
    const auto client = openClient({1280, 1200});
    ASSERT_NE(client, nullptr);
    QWidget* view = client->view;
    auto& tunnel = client->tunnel;

    // Sign in, pick Tokyo in the server list, connect from the dashboard.
    signIn(view, QString("  ") + DevBackend::kEmail, DevBackend::kPassword);
    ASSERT_FALSE(HasFatalFailure());
    pickServer(view, "Tokyo #1");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(visibleNamed(view, "InfoCard", "SELECTED SERVER"), nullptr);
    EXPECT_EQ(visibleNamed(view, "InfoCard", "SELECTED SERVER")->accessibleDescription(),
              "Tokyo #1, Japan");
    connectFromDashboard(view);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(backend.openSessions().size(), 1u);
    EXPECT_EQ(backend.openSessions()[0]["server_id"], "jp-tyo-1");
    EXPECT_EQ(visibleNamed(view, "InfoCard", "YOUR VPN IP")->accessibleDescription(),
              QString::fromStdString(backend.openSessions()[0]["address"].get<std::string>()));
    EXPECT_TRUE(tunnel->tunnelActive());
    ASSERT_TRUE(waitUntil(
        [&] {
            return visibleNamed(view, "InfoCard", "Download")->accessibleDescription() == "2.0 KB";
        },
        20s));
    EXPECT_EQ(visibleNamed(view, "InfoCard", "Upload")->accessibleDescription(), "1.5 KB");

    // Disconnect, then sign out.
    click(widgetsOf(view, "ConnectionOrb").first());
    ASSERT_TRUE(waitUntil(
        [&] { return widgetsOf(view, "StatusPill").first()->accessibleName() == "DISCONNECTED"; },
        60s));
    EXPECT_FALSE(tunnel->tunnelActive());
    EXPECT_TRUE(backend.openSessions().empty());

    click(visibleNamed(view, "NavItem", "Sign Out"));
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(view, "LoginScreen").isEmpty(); }));
    EXPECT_TRUE(widgetsOf(view, "HomeScreen").isEmpty());

    client->controller.reset();
    tunnel.reset();
}

}  // namespace
