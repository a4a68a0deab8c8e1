// The whole client in one process, driven like a user: the real app module (data/app.so)
// loaded by the engine, the host's tunnel controller on its thread driving the stand-in
// WireGuard tools, the reference backend on loopback. The test sees the app only through Qt's
// generic widget interfaces (class names, accessible names, line edits), as the module's
// classes are its own.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/worker_tunnel_controller.h"
#include "quillmere_engine.h"
#include "tests/app/support/dev_backend.h"
#include "tests/app/support/private_secret_service.h"
#include "tests/app/support/wait_until.h"
#include "tests/host/tunnel/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using quillmere::tunnel::test_support::ScopedEnv;

struct ViewControllerDeleter {
    void operator()(QuillmereViewController* controller) const {
        QuillmereViewControllerDestroy(controller);
    }
};

// The visible widgets of the app whose class has the given name.
QList<QWidget*> widgetsOf(QWidget* root, const char* className) {
    QList<QWidget*> found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (qstrcmp(widget->metaObject()->className(), className) == 0 && widget->isVisible()) {
            found << widget;
        }
    }
    return found;
}

QWidget* visibleNamed(QWidget* root, const char* className, const QString& accessibleName) {
    for (QWidget* widget : widgetsOf(root, className)) {
        if (widget->accessibleName() == accessibleName) {
            return widget;
        }
    }
    return nullptr;
}

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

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
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        ASSERT_TRUE(QuillmereEnsureApplication());
    }
};

[[maybe_unused]] testing::Environment* const kEngineApplication =
    testing::AddGlobalTestEnvironment(new EngineApplication);

class ClientEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.ready()) << backend.problem();
        ASSERT_TRUE(toolState.isValid());
        std::ofstream(fs::path(toolState.path().toStdString()) / "counters") << "2048 1536\n";
    }

    DevBackend backend;
    QTemporaryDir toolState;
    ScopedEnv baseUrl{"QUILLMERE_API_BASE_URL", backend.baseUrl()};
    ScopedEnv extraCa{"QUILLMERE_EXTRA_CA_FILE", backend.caFile()};
    ScopedEnv skipSystem{"QUILLMERE_WG_SKIP_SYSTEM_DIRS", "1"};
    ScopedEnv toolsDir{"QUILLMERE_WG_TOOLS_DIR", QUILLMERE_FAKEWG_DIR};
    ScopedEnv stateDir{"QUILLMERE_FAKEWG_STATE", toolState.path().toStdString()};
    // The user's settings in a folder of the test's own.
    QTemporaryDir configHome;
    ScopedEnv xdgConfig{"XDG_CONFIG_HOME", configHome.path().toStdString()};
};

// The app module in the engine's view, in a window as tolvek_app runs it, tall enough for the
// whole catalogue.
class ClientWindow {
public:
    ClientWindow() {
        QuillmereProjectSettings settings{};
        settings.assets_path = _assets.c_str();
        settings.app_library_path = _library.c_str();
        controller.reset(QuillmereViewControllerCreate(1280, 1200, &settings));
        if (!controller) {
            return;
        }
        tunnel = std::make_unique<quillmere::host::WorkerTunnelController>();
        tunnel->registerChannel(
            QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller.get())));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = static_cast<QWidget*>(
            QuillmereViewGetWidget(QuillmereViewControllerGetView(controller.get())));
        layout->addWidget(view);
        window.resize(1280, 1200);
        window.show();
    }

    ~ClientWindow() {
        controller.reset();
        tunnel.reset();
    }

    bool signIn() {
        if (!waitUntil([&] { return !widgetsOf(view, "LoginScreen").isEmpty(); })) {
            return false;
        }
        const auto edits = widgetsOf(view, "QLineEdit");
        if (edits.size() != 2) {
            return false;
        }
        QTest::keyClicks(edits[0], DevBackend::kEmail);
        QTest::keyClicks(edits[1], DevBackend::kPassword);
        QTest::keyClick(edits[1], Qt::Key_Return);
        return waitUntil([&] { return !widgetsOf(view, "HomeScreen").isEmpty(); });
    }

    // The Servers view with the whole catalogue listed.
    bool showServers() {
        QWidget* nav = visibleNamed(view, "NavItem", "Servers");
        if (nav == nullptr) {
            return false;
        }
        QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rect().center());
        return waitUntil(
            [&] { return accessible(view, QAccessible::ListItem, "Tokyo #1, Japan") != nullptr; });
    }

    const std::string _library = std::string(QUILLMERE_DATA_DIR) + "/app.so";
    const std::string _assets = std::string(QUILLMERE_DATA_DIR) + "/assets";
    std::unique_ptr<QuillmereViewController, ViewControllerDeleter> controller;
    std::unique_ptr<quillmere::host::WorkerTunnelController> tunnel;
    QWidget window;
    QWidget* view = nullptr;
};

TEST_F(ClientEndToEndTest, SignInSelectConnectCountersDisconnectSignOut) {
    // Tall enough for the whole catalogue, so picking a row needs no scrolling.
    ClientWindow client;
    ASSERT_NE(client.controller, nullptr);
    QWidget* view = client.view;
    const auto& tunnel = client.tunnel;

    // Sign in.
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(view, "LoginScreen").isEmpty(); }));
    const auto edits = widgetsOf(view, "QLineEdit");
    ASSERT_EQ(edits.size(), 2);
    QTest::keyClicks(edits[0], QString("  ") + DevBackend::kEmail);
    QTest::keyClicks(edits[1], DevBackend::kPassword);
    QTest::keyClick(edits[1], Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(view, "HomeScreen").isEmpty(); }));

    // The catalogue arrives; pick Tokyo in the server list.
    click(visibleNamed(view, "NavItem", "Servers"));
    QAbstractItemView* list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto lists = widgetsOf(view, "ServerList");
        list = lists.isEmpty() ? nullptr : qobject_cast<QAbstractItemView*>(lists.first());
        return list != nullptr && list->model()->rowCount() == 12;
    }));
    int tokyo = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data().toString() == "Tokyo #1") {
            tokyo = row;
        }
    }
    ASSERT_GE(tokyo, 0);
    QRect row;
    ASSERT_TRUE(waitUntil([&] {
        row = list->visualRect(list->model()->index(tokyo, 0));
        return list->viewport()->rect().contains(row);
    }));
    const QPoint onTokyo(row.center().x(), row.top() + 20);
    ASSERT_EQ(list->indexAt(onTokyo).row(), tokyo);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onTokyo);

    // Connect from the dashboard.
    click(visibleNamed(view, "NavItem", "Home"));
    ASSERT_NE(visibleNamed(view, "InfoCard", "SELECTED SERVER"), nullptr);
    EXPECT_EQ(visibleNamed(view, "InfoCard", "SELECTED SERVER")->accessibleDescription(),
              "Tokyo #1, Japan");
    const auto orbs = widgetsOf(view, "ConnectionOrb");
    ASSERT_EQ(orbs.size(), 1);
    click(orbs.first());
    ASSERT_TRUE(waitUntil(
        [&] {
            return !widgetsOf(view, "StatusPill").isEmpty() &&
                   widgetsOf(view, "StatusPill").first()->accessibleName() == "PROTECTED";
        },
        60s));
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
}

TEST_F(ClientEndToEndTest, AStarredServerStaysAFavouriteAfterARestart) {
    {
        ClientWindow client;
        ASSERT_NE(client.controller, nullptr);
        ASSERT_TRUE(client.signIn());
        ASSERT_TRUE(client.showServers());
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
    ClientWindow again;
    ASSERT_NE(again.controller, nullptr);
    ASSERT_TRUE(again.signIn());
    ASSERT_TRUE(again.showServers());
    QAccessibleInterface* row = accessible(again.view, QAccessible::ListItem, "Tokyo #1");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text(QAccessible::Name).endsWith(", favourite"))
        << row->text(QAccessible::Name).toStdString();
    QAccessibleInterface* paris = accessible(again.view, QAccessible::ListItem, "Paris");
    ASSERT_NE(paris, nullptr);
    EXPECT_FALSE(paris->text(QAccessible::Name).endsWith(", favourite"));
}

TEST_F(ClientEndToEndTest, StayingSignedInSignsInAtTheNextStartWithoutAPassword) {
    // Before anything in this process talks D-Bus, so the app's secret store is this one.
    PrivateSecretService secrets;
    ASSERT_TRUE(secrets.ready()) << secrets.problem();
    const auto homeShown = [](ClientWindow& client) {
        return waitUntil([&] { return !widgetsOf(client.view, "HomeScreen").isEmpty(); });
    };
    {
        ClientWindow client;
        ASSERT_NE(client.controller, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !widgetsOf(client.view, "LoginScreen").isEmpty(); }));
        QAccessibleInterface* stay =
            accessible(client.view, QAccessible::CheckBox, "Stay signed in");
        ASSERT_NE(stay, nullptr);
        EXPECT_FALSE(stay->state().checked) << "off by default";
        stay->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(waitUntil([&] { return stay->state().checked; }));
        ASSERT_TRUE(client.signIn());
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
        ClientWindow client;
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
    ClientWindow client;
    // The form shows once the restore has ended.
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(client.view, "LoginScreen").isEmpty(); }));
    EXPECT_TRUE(widgetsOf(client.view, "HomeScreen").isEmpty());
    EXPECT_EQ(backend.requestsTo("/auth/refresh").size(), refreshesBefore + 1);
}

}  // namespace
