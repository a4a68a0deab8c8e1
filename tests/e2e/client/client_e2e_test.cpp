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
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/worker_tunnel_controller.h"
#include "quillmere_engine.h"
#include "tests/app/notifications/notification_bus.h"
#include "tests/app/support/dev_backend.h"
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

// The host's tunnel controller on the engine's tunnel channel, as the host registers it.
std::unique_ptr<quillmere::host::WorkerTunnelController> answerTunnelCalls(
    QuillmereViewController* controller) {
    auto tunnel = std::make_unique<quillmere::host::WorkerTunnelController>();
    tunnel->registerChannel(
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller)));
    return tunnel;
}

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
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
        ASSERT_TRUE(notifications.ready()) << notifications.problem();
        ASSERT_TRUE(toolState.isValid());
        std::ofstream(fs::path(toolState.path().toStdString()) / "counters") << "2048 1536\n";
    }

    DevBackend backend;
    // The desktop's notification service: a recording one on a private session bus.
    NotificationBus notifications;
    ScopedEnv sessionBus{"DBUS_SESSION_BUS_ADDRESS", notifications.address()};
    QTemporaryDir toolState;
    ScopedEnv baseUrl{"QUILLMERE_API_BASE_URL", backend.baseUrl()};
    ScopedEnv extraCa{"QUILLMERE_EXTRA_CA_FILE", backend.caFile()};
    ScopedEnv skipSystem{"QUILLMERE_WG_SKIP_SYSTEM_DIRS", "1"};
    ScopedEnv toolsDir{"QUILLMERE_WG_TOOLS_DIR", QUILLMERE_FAKEWG_DIR};
    ScopedEnv stateDir{"QUILLMERE_FAKEWG_STATE", toolState.path().toStdString()};
};

TEST_F(ClientEndToEndTest, SignInSelectConnectCountersDisconnectSignOut) {
    const std::string library = std::string(QUILLMERE_DATA_DIR) + "/app.so";
    const std::string assets = std::string(QUILLMERE_DATA_DIR) + "/assets";
    QuillmereProjectSettings settings{};
    settings.assets_path = assets.c_str();
    settings.app_library_path = library.c_str();
    std::unique_ptr<QuillmereViewController, ViewControllerDeleter> controller(
        QuillmereViewControllerCreate(1280, 720, &settings));
    ASSERT_NE(controller, nullptr);
    auto tunnel = answerTunnelCalls(controller.get());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = static_cast<QWidget*>(
        QuillmereViewGetWidget(QuillmereViewControllerGetView(controller.get())));
    layout->addWidget(view);
    // Tall enough for the whole catalogue, so picking a row needs no scrolling.
    window.resize(1280, 1200);
    window.show();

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

    // Connect from the dashboard while another window is the active one.
    click(visibleNamed(view, "NavItem", "Home"));
    ASSERT_NE(visibleNamed(view, "InfoCard", "SELECTED SERVER"), nullptr);
    EXPECT_EQ(visibleNamed(view, "InfoCard", "SELECTED SERVER")->accessibleDescription(),
              "Tokyo #1, Japan");
    const auto orbs = widgetsOf(view, "ConnectionOrb");
    ASSERT_EQ(orbs.size(), 1);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !window.isActiveWindow(); }));
    click(orbs.first());
    ASSERT_TRUE(waitUntil(
        [&] {
            return !widgetsOf(view, "StatusPill").isEmpty() &&
                   widgetsOf(view, "StatusPill").first()->accessibleName() == "PROTECTED";
        },
        60s));
    ASSERT_TRUE(waitUntil([&] { return notifications.received().size() == 1; }));
    EXPECT_EQ(notifications.received()[0]["summary"], "Connected");
    EXPECT_EQ(notifications.received()[0]["body"], "Your connection to Tokyo #1 is protected.");
    EXPECT_EQ(notifications.received()[0]["app_icon"],
              "file://" + assets + "/images/quillmere_logo.png");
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

    controller.reset();
    tunnel.reset();
}

// The command line's report: the real app module started with "--report FILE" writes the
// report instead of opening the client, with a secret of each kind planted in the user's
// settings file and none of them in the report.
TEST_F(ClientEndToEndTest, TheReportArgumentWritesTheReportWithoutItsSecrets) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ScopedEnv config{"XDG_CONFIG_HOME", home.path().toStdString()};
    const fs::path settingsFile = fs::path(home.path().toStdString()) / "Quillmere/quillmere.ini";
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

    const std::string report = home.filePath("report.txt").toStdString();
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
