// The tray on Windows, under Wine with Qt's windows platform: Wine's shell takes the icon, and
// the tray holds back the user's close of a Win32 host window like the real host's.
#include "app/root/win32_tray_window.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "app/root/window_tray.h"
#include "app/services/vpn_service.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/fake_startup_entry.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/wait_until.h"

namespace {

using Switch = SettingsStore::Switch;

constexpr wchar_t kHostClass[] = L"QuillmereTrayTestHost";

// Stands in for the host's top-level window: a plain Win32 window whose close is the default
// (WM_CLOSE destroys it, as the host's does), and which, as the host does, stops the engine
// (here: drops the view and the tray) while it is being destroyed.
int hostDestroys = 0;
std::function<void()> stopEngine;

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        ++hostDestroys;
        if (stopEngine) {
            std::exchange(stopEngine, nullptr)();
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createHostWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kHostClass;
    RegisterClassW(&windowClass);
    HWND host = CreateWindowExW(0, kHostClass, L"Quillmere", WS_OVERLAPPEDWINDOW, 10, 10, 640, 400,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(host, SW_SHOW);
    return host;
}

// Without an XEmbed tray on the X server, Wine's shell shows its icons in a window of its own,
// each icon a child window that passes clicks on to the icon's owner (here: Qt).
HWND wineTrayIcon() {
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    if (tray == nullptr || !IsWindowVisible(tray)) {
        return nullptr;
    }
    return FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr);
}

void clickTrayIcon(HWND icon, UINT down, UINT up) {
    PostMessageW(icon, down, 0, MAKELPARAM(5, 5));
    PostMessageW(icon, up, 0, MAKELPARAM(5, 5));
}

QIcon productIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::magenta);
    return QIcon(pixmap);
}

class Win32TrayWindowTest : public testing::Test {
protected:
    void SetUp() override {
        hostDestroys = 0;
        host = createHostWindow();
        ASSERT_NE(host, nullptr);
    }

    void TearDown() override {
        if (IsWindow(host)) {
            DestroyWindow(host);
        }
        stopEngine = nullptr;
    }

    // As the host does: the engine's view, a native Qt window, adopted as the host's child
    // after the app made its tray.
    void makeTray() {
        view = new QWidget();
        view->setWindowFlag(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(view);
        content = new QWidget();
        layout->addWidget(content);
        const auto viewWindow = reinterpret_cast<HWND>(view->winId());
        tray = std::make_unique<WindowTray>(content, settings, nullptr, productIcon());
        SetParent(viewWindow, host);
        MoveWindow(viewWindow, 0, 0, 600, 360, TRUE);
        view->show();
        stopEngine = [this] {
            tray.reset();
            delete view;
            view = nullptr;
        };
        // The tray looks for the host's window again once the event loop runs, as in the host.
        runEventLoopFor(std::chrono::milliseconds(100));
    }

    void closeAsTheUser() { SendMessageW(host, WM_CLOSE, 0, 0); }

    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(
        folder.filePath(QStringLiteral("quillmere.ini")),
        std::make_unique<FakeStartupEntry>(std::make_shared<FakeStartupState>()));
    HWND host = nullptr;
    QWidget* view = nullptr;
    QWidget* content = nullptr;
    std::unique_ptr<WindowTray> tray;
};

TEST_F(Win32TrayWindowTest, WinesShellShowsTheIconAndItsMenu) {
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    makeTray();
    EXPECT_TRUE(settings->trayAvailable());
    EXPECT_TRUE(tray->icon()->isVisible());
    HWND icon = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (icon = wineTrayIcon()) != nullptr; }))
        << "Wine's tray shows no icon";
    clickTrayIcon(icon, WM_RBUTTONDOWN, WM_RBUTTONUP);
    ASSERT_TRUE(waitUntil([this] { return tray->menu()->isVisible(); }));
    EXPECT_EQ(tray->menu()->actions().first()->text(), QStringLiteral("Signed out"));
    tray->menu()->hide();
}

TEST_F(Win32TrayWindowTest, ClickingTheIconInWinesTrayBringsTheWindowBack) {
    makeTray();
    closeAsTheUser();
    ASSERT_FALSE(IsWindowVisible(host));
    HWND icon = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (icon = wineTrayIcon()) != nullptr; }));
    clickTrayIcon(icon, WM_LBUTTONDOWN, WM_LBUTTONUP);
    EXPECT_TRUE(waitUntil([this] { return IsWindowVisible(host) != 0; }));
}

TEST_F(Win32TrayWindowTest, WithTheSwitchOnClosingHidesShowBringsBackAndQuitCloses) {
    makeTray();
    closeAsTheUser();
    EXPECT_TRUE(IsWindow(host));
    EXPECT_FALSE(IsWindowVisible(host));
    EXPECT_EQ(hostDestroys, 0);

    tray->showAction()->trigger();
    EXPECT_TRUE(IsWindowVisible(host));
    ShowWindow(host, SW_MINIMIZE);
    tray->showAction()->trigger();
    EXPECT_TRUE(IsWindowVisible(host));
    EXPECT_FALSE(IsIconic(host));

    tray->quitAction()->trigger();
    ASSERT_TRUE(waitUntil([] { return hostDestroys == 1; }));
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(tray, nullptr) << "the host's teardown ran";
}

TEST_F(Win32TrayWindowTest, WithTheSwitchOffClosingCloses) {
    settings->setValue(Switch::minimizeToTray, false);
    makeTray();
    EXPECT_FALSE(tray->icon()->isVisible());
    closeAsTheUser();
    EXPECT_EQ(hostDestroys, 1);
    EXPECT_FALSE(IsWindow(host));
}

TEST_F(Win32TrayWindowTest, FollowsTheHostWhenTheViewMovesIntoAnother) {
    makeTray();
    HWND other = createHostWindow();
    SetParent(reinterpret_cast<HWND>(view->winId()), other);
    // Every use finds the window that holds the view now.
    tray->showAction()->trigger();
    SendMessageW(other, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(other));
    EXPECT_FALSE(IsWindowVisible(other));
    EXPECT_EQ(hostDestroys, 0);
    SetParent(reinterpret_cast<HWND>(view->winId()), host);
    DestroyWindow(other);
}

// Connect and Disconnect from the menu reach the VPN state and, through it, the tunnel channel.
TEST_F(Win32TrayWindowTest, TheMenuConnectsAndDisconnects) {
    auto catalogue = std::make_shared<FakeServerCatalogue>();
    auto sessions = std::make_shared<FakeSessionBackend>();
    sessions->answer = {{"session_id", "sess-1"},   {"private_key", "priv"},
                        {"public_key", "pub"},      {"endpoint", "198.51.100.1:51820"},
                        {"address", "10.8.0.7/32"}, {"dns", "9.9.9.9"}};
    auto channel = std::make_shared<ScriptedTunnelChannel>();
    VpnProvider vpn(std::make_shared<VpnService>(catalogue, sessions, channel));
    makeTray();
    tray->follow(&vpn);
    EXPECT_FALSE(tray->connectAction()->isEnabled()) << "no server chosen yet";

    vpn.selectServer(VpnServer("nl", "Amsterdam", "Netherlands", 10));
    EXPECT_EQ(tray->menu()->actions().first()->text(), QStringLiteral("Disconnected"));
    ASSERT_TRUE(tray->connectAction()->isEnabled());
    EXPECT_EQ(tray->connectAction()->text(), QStringLiteral("Connect to Amsterdam"));

    tray->connectAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return vpn.connectionState() == VpnConnectionState::connected; }));
    EXPECT_EQ(tray->menu()->actions().first()->text(), QStringLiteral("Connected to Amsterdam"));
    EXPECT_EQ(tray->connectAction()->text(), QStringLiteral("Disconnect from Amsterdam"));

    tray->connectAction()->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return vpn.connectionState() == VpnConnectionState::disconnected; }));
    EXPECT_EQ(tray->connectAction()->text(), QStringLiteral("Connect to Amsterdam"));
    const std::vector<std::string> methods = channel->methods();
    EXPECT_NE(std::find(methods.begin(), methods.end(), "establishTunnel"), methods.end());
    EXPECT_NE(std::find(methods.begin(), methods.end(), "tearDownTunnel"), methods.end());
    tray->follow(nullptr);
    if (IsWindow(host)) {
        DestroyWindow(host);
    }
}

}  // namespace

// The tray needs Qt's windows platform (the offscreen one the other suites use has none).
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
