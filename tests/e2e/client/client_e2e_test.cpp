// The whole client in one process, driven like a user: the real app module (data/app.so)
// loaded by the engine, the host's tunnel controller on its thread driving the stand-in
// WireGuard tools, the reference backend on loopback. The test sees the app only through Qt's
// generic widget interfaces (class names, accessible names, line edits), as the module's
// classes are its own.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "quillmere_engine.h"
#include "tests/app/notifications/notification_bus.h"
#include "tests/app/support/dev_backend.h"
#include "tests/app/support/private_secret_service.h"
#include "tests/app/support/wait_until.h"
#include "tests/e2e/client/client_driver.h"
#include "tests/host/tunnel/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using namespace client_driver;

// The first visible element of the accessibility tree below node with the role and a name
// that starts with prefix, depth first, as a screen reader finds it.
QAccessibleInterface* accessible(QAccessibleInterface* node, QAccessible::Role role,
                                 const QString& prefix, int depth = 0) {
    if (node == nullptr || depth > 40 || node->state().invisible) {
        return nullptr;
    }
    if (node->role() == role && node->text(QAccessible::Name).startsWith(prefix)) {
        return node;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = accessible(node->child(i), role, prefix, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

QAccessibleInterface* accessible(QWidget* root, QAccessible::Role role, const QString& prefix) {
    return accessible(QAccessible::queryAccessibleInterface(root), role, prefix);
}

// The engine's application object (a QApplication) before anything else makes a core one.
class EngineApplication : public testing::Environment {
public:
    // Runs before the first test. The platform has to be in the environment before the application
    // object is created, as Qt reads it then; a platform the caller has already chosen is kept.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        ASSERT_TRUE(QuillmereEnsureApplication());
    }
};

// Registration happens while the globals are initialised, before main runs the tests. GoogleTest
// owns and deletes the environment, so the pointer is kept only to have something to initialise.
[[maybe_unused]] testing::Environment* const kEngineApplication =
    testing::AddGlobalTestEnvironment(new EngineApplication);

// Signs in with the demo account; false when a step failed.
bool signInDemo(ClientWindow& client) {
    signIn(client.view, DevBackend::kEmail, DevBackend::kPassword);
    return !testing::Test::HasFatalFailure();
}

// The Servers view with the whole catalogue listed.
bool showServers(ClientWindow& client) {
    QWidget* nav = visibleNamed(client.view, "NavItem", "Servers");
    if (nav == nullptr) {
        return false;
    }
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rect().center());
    return waitUntil([&] {
        return accessible(client.view, QAccessible::ListItem, "Tokyo #1, Japan") != nullptr;
    });
}

// The host's tunnel controller on the engine's tunnel channel, as the host registers it.
std::unique_ptr<quillmere::host::WorkerTunnelController> answerTunnelCalls(
    QuillmereViewController* controller) {
    auto tunnel = std::make_unique<quillmere::host::WorkerTunnelController>();
    tunnel->registerChannel(
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller)));
    return tunnel;
}

class ClientEndToEndTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_TRUE(notifications.ready()) << notifications.problem();
    }

    // The desktop's notification service: a recording one on a private session bus.
    NotificationBus notifications;
    ScopedEnv sessionBus{"DBUS_SESSION_BUS_ADDRESS", notifications.address()};
};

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
    // Connect while another window is the active one: the desktop is told.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !client->window.isActiveWindow(); }));
    connectFromDashboard(view);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return notifications.received().size() == 1; }));
    EXPECT_EQ(notifications.received()[0]["summary"], "Connected");
    EXPECT_EQ(notifications.received()[0]["body"], "Your connection to Tokyo #1 is protected.");
    EXPECT_EQ(notifications.received()[0]["app_icon"],
              "file://" + std::string(QUILLMERE_DATA_DIR) + "/assets/images/quillmere_logo.png");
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

    // Disconnect, then sign out. The user's own disconnect is not told.
    click(widgetsOf(view, "ConnectionOrb").first());
    ASSERT_TRUE(waitUntil(
        [&] { return widgetsOf(view, "StatusPill").first()->accessibleName() == "DISCONNECTED"; },
        60s));
    EXPECT_FALSE(tunnel->tunnelActive());
    EXPECT_TRUE(backend.openSessions().empty());
    EXPECT_EQ(notifications.received().size(), 1u);

    click(visibleNamed(view, "NavItem", "Sign Out"));
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(view, "LoginScreen").isEmpty(); }));
    EXPECT_TRUE(widgetsOf(view, "HomeScreen").isEmpty());
}

TEST_F(ClientEndToEndTest, AStarredServerStaysAFavouriteAfterARestart) {
    {
        const auto opened = openClient({1280, 1200});
        ASSERT_NE(opened, nullptr);
        ClientWindow& client = *opened;
        ASSERT_NE(client.controller, nullptr);
        ASSERT_TRUE(signInDemo(client));
        ASSERT_TRUE(showServers(client));
        // The row, found and pressed where the accessibility tree puts it, becomes current;
        // its star is the button named for what pressing it does.
        QAccessibleInterface* row = accessible(client.view, QAccessible::ListItem, "Tokyo #1");
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->text(QAccessible::Name).endsWith(", favourite"));
        QWidget* list = widgetsOf(client.view, "ServerList").value(0);
        ASSERT_NE(list, nullptr);
        auto* viewport = qobject_cast<QAbstractItemView*>(list)->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          viewport->mapFromGlobal(row->rect().topLeft() + QPoint(60, 20)));
        QAccessibleInterface* star =
            accessible(client.view, QAccessible::Button, "Add Tokyo #1 to favourites");
        ASSERT_NE(star, nullptr);
        ASSERT_NE(star->actionInterface(), nullptr);
        star->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(waitUntil([&] {
            return accessible(client.view, QAccessible::Button,
                              "Remove Tokyo #1 from favourites") != nullptr;
        }));
        // The favourites filter leaves Tokyo alone on the list.
        QAccessibleInterface* filter = accessible(client.view, QAccessible::CheckBox, "Favourites");
        ASSERT_NE(filter, nullptr) << "the filter is a check box";
        filter->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(waitUntil(
            [&] { return qobject_cast<QAbstractItemView*>(list)->model()->rowCount() == 1; }));
    }
    const auto reopened = openClient({1280, 1200});
    ASSERT_NE(reopened, nullptr);
    ClientWindow& again = *reopened;
    ASSERT_NE(again.controller, nullptr);
    ASSERT_TRUE(signInDemo(again));
    ASSERT_TRUE(showServers(again));
    QAccessibleInterface* row = accessible(again.view, QAccessible::ListItem, "Tokyo #1");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text(QAccessible::Name).endsWith(", favourite"))
        << row->text(QAccessible::Name).toStdString();
    QAccessibleInterface* paris = accessible(again.view, QAccessible::ListItem, "Paris");
    ASSERT_NE(paris, nullptr);
    EXPECT_FALSE(paris->text(QAccessible::Name).endsWith(", favourite"));
}

// Custom DNS set through the accessibility tree in the lowest window the client allows (the
// settings page scrolls there): a refused text is said under the field and cannot be turned on;
// a good one is what the tunnel's configuration gets instead of the session's servers, and the
// dashboard says so.
TEST_F(ClientEndToEndTest, CustomDnsFromTheSettingsIsWhatTheTunnelGetsAndTheDashboardShows) {
    const auto opened = openClient({1280, 640});
    ASSERT_NE(opened, nullptr);
    ClientWindow& client = *opened;
    ASSERT_NE(client.controller, nullptr);
    ASSERT_TRUE(signInDemo(client));
    pickServer(client.view, "Tokyo #1");
    ASSERT_FALSE(HasFatalFailure());
    click(visibleNamed(client.view, "NavItem", "Settings"));

    QAccessibleInterface* field = accessible(client.view, QAccessible::EditableText, "DNS servers");
    ASSERT_NE(field, nullptr);
    auto* edit = qobject_cast<QWidget*>(field->object());
    ASSERT_NE(edit, nullptr);
    const auto submit = [&](const QString& text) {
        field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(),
                                                    text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    QAccessibleInterface* use =
        accessible(client.view, QAccessible::CheckBox, "Use custom DNS servers");
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->state().checked) << "off by default";

    submit("10.64.0.53 resolver.example");
    EXPECT_EQ(field->text(QAccessible::Description),
              QString::fromUtf8("\u201Cresolver.example\u201D is not an IPv4 or IPv6 address"));
    use->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(use->state().checked) << "a refused list is not turned on";

    submit("10.64.0.53, FD64::53");
    EXPECT_TRUE(field->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()),
              "10.64.0.53, fd64::53");
    use->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(waitUntil([&] { return use->state().checked; }));

    click(visibleNamed(client.view, "NavItem", "Home"));
    QWidget* dnsCard = visibleNamed(client.view, "InfoCard", "CUSTOM DNS");
    ASSERT_NE(dnsCard, nullptr) << "the next connect's servers are the user's own";
    connectFromDashboard(client.view);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(dnsCard->accessibleDescription(), "10.64.0.53, fd64::53");
    std::ifstream installed(fs::path(toolState.path().toStdString()) / "installed.conf");
    const std::string config((std::istreambuf_iterator<char>(installed)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(config.find("DNS = 10.64.0.53, fd64::53\r\n"), std::string::npos) << config;
}

TEST_F(ClientEndToEndTest, StayingSignedInSignsInAtTheNextStartWithoutAPassword) {
    // Before anything in this process talks D-Bus, so the app's secret store is this one.
    PrivateSecretService secrets;
    ASSERT_TRUE(secrets.ready()) << secrets.problem();
    const auto homeShown = [](ClientWindow& client) {
        return waitUntil([&] { return !widgetsOf(client.view, "HomeScreen").isEmpty(); });
    };
    {
        const auto opened = openClient({1280, 1200});
        ASSERT_NE(opened, nullptr);
        ClientWindow& client = *opened;
        ASSERT_NE(client.controller, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !widgetsOf(client.view, "LoginScreen").isEmpty(); }));
        QAccessibleInterface* stay =
            accessible(client.view, QAccessible::CheckBox, "Stay signed in");
        ASSERT_NE(stay, nullptr);
        EXPECT_FALSE(stay->state().checked) << "off by default";
        stay->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(waitUntil([&] { return stay->state().checked; }));
        ASSERT_TRUE(signInDemo(client));
        // With auto-connect on too, the next start connects without a prompt.
        QWidget* settingsNav = visibleNamed(client.view, "NavItem", "Settings");
        ASSERT_NE(settingsNav, nullptr);
        QTest::mouseClick(settingsNav, Qt::LeftButton, {}, settingsNav->rect().center());
        QAccessibleInterface* autoConnect =
            accessible(client.view, QAccessible::CheckBox, "Auto-connect on launch");
        ASSERT_NE(autoConnect, nullptr);
        autoConnect->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(waitUntil([&] { return autoConnect->state().checked; }));
    }
    const std::size_t refreshesBefore = backend.requestsTo("/auth/refresh").size();
    {
        // The restart: home without the login form's help.
        const auto opened = openClient({1280, 1200});
        ASSERT_NE(opened, nullptr);
        ClientWindow& client = *opened;
        ASSERT_NE(client.controller, nullptr);
        ASSERT_TRUE(homeShown(client));
        EXPECT_EQ(backend.requestsTo("/auth/refresh").size(), refreshesBefore + 1);
        const auto pillReads = [&](const char* text) {
            const auto pills = widgetsOf(client.view, "StatusPill");
            return !pills.isEmpty() && pills.first()->accessibleName() == text;
        };
        ASSERT_TRUE(waitUntil([&] { return pillReads("PROTECTED"); }, 60s));
        EXPECT_EQ(backend.openSessions().size(), 1u);
        const auto orbs = widgetsOf(client.view, "ConnectionOrb");
        ASSERT_EQ(orbs.size(), 1);
        QTest::mouseClick(orbs.first(), Qt::LeftButton, {}, orbs.first()->rect().center());
        ASSERT_TRUE(waitUntil([&] { return pillReads("DISCONNECTED"); }, 60s));
        QWidget* signOut = visibleNamed(client.view, "NavItem", "Sign Out");
        ASSERT_NE(signOut, nullptr);
        QTest::mouseClick(signOut, Qt::LeftButton, {}, signOut->rect().center());
        ASSERT_TRUE(waitUntil([&] { return !widgetsOf(client.view, "LoginScreen").isEmpty(); }));
    }
    // Signed out, the kept token is gone: the next start asks for the password.
    const auto opened = openClient({1280, 1200});
    ASSERT_NE(opened, nullptr);
    ClientWindow& client = *opened;
    // The form shows once the restore has ended.
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(client.view, "LoginScreen").isEmpty(); }));
    EXPECT_TRUE(widgetsOf(client.view, "HomeScreen").isEmpty());
    EXPECT_EQ(backend.requestsTo("/auth/refresh").size(), refreshesBefore + 1);
}

// The command line's report: the real app module started with "--report FILE" writes the
// report instead of opening the client, with a secret of each kind planted in the user's
// settings file and none of them in the report.
TEST_F(ClientEndToEndTest, TheReportArgumentWritesTheReportWithoutItsSecrets) {
    const fs::path settingsFile =
        fs::path(configHome.path().toStdString()) / "Quillmere/quillmere.ini";
    fs::create_directories(settingsFile.parent_path());
    const std::vector<std::string> secrets = {"Tr0ub4dor&3-planted", "at-opaque-7f3c9a1e5d0b",
                                              "rt-planted-4b8e2d6f0a1c",
                                              "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=",
                                              "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE="};
    std::ofstream(settingsFile) << "[connection]\nkillSwitch=false\n; password=" << secrets[0]
                                << "\n; access_token=" << secrets[1]
                                << "\n; refresh_token: " << secrets[2]
                                << "\n; PrivateKey = " << secrets[3]
                                << "\n; PresharedKey = " << secrets[4] << "\n";

    const std::string report = configHome.filePath("report.txt").toStdString();
    const std::string library = std::string(QUILLMERE_DATA_DIR) + "/app.so";
    const char* const arguments[] = {"--report", report.c_str()};
    QuillmereProjectSettings settings{};
    settings.app_library_path = library.c_str();
    settings.entry_argument_count = 2;
    settings.entry_arguments = arguments;
    std::unique_ptr<QuillmereViewController, ViewControllerDeleter> controller(
        QuillmereViewControllerCreate(1280, 720, &settings));
    ASSERT_NE(controller, nullptr);
    auto tunnel = answerTunnelCalls(controller.get());

    ASSERT_TRUE(waitUntil([&] { return fs::exists(report); }, 30s));
    EXPECT_EQ(fs::status(report).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream file(report);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    for (const std::string& secret : secrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    for (const char* expected :
         {"== Version ==", "killSwitch=false", "== Tunnel helper ==", "Tunnel up: no",
          "-- wg show --", "== IPv4 routes ==", "== Kill switch table ==", "== Log of this run"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    controller.reset();
    tunnel.reset();
}

}  // namespace
