#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include "common/worker_tunnel_controller.h"
#include "quillmere_engine.h"
#include "tests/app/support/dev_backend.h"
#include "tests/host/tunnel/support/scoped_env.h"

// Drives the real app module like a user, through Qt's generic widget interfaces only (class
// names, accessible names, line edits), as the module's classes are its own.
namespace client_driver {

struct ViewControllerDeleter {
    void operator()(QuillmereViewController* controller) const {
        QuillmereViewControllerDestroy(controller);
    }
};

// The real app module (data/app.so) in the engine's view, in a plain top-level window, with
// the host's tunnel controller on its thread behind the tunnel channel.
struct ClientWindow {
    // The engine goes before the tunnel controller that answers its channel.
    ~ClientWindow() {
        controller.reset();
        tunnel.reset();
    }

    std::unique_ptr<QuillmereViewController, ViewControllerDeleter> controller;
    std::unique_ptr<quillmere::host::WorkerTunnelController> tunnel;
    QWidget window;
    QWidget* view = nullptr;
};

// Null when the engine could not start; the window is shown.
std::unique_ptr<ClientWindow> openClient(const QSize& size);

// A whole-client test's world: the reference backend on loopback and the stand-in WireGuard
// tools with a state folder of their own (counters 2048 down, 1536 up), handed to the app
// through its settings.
class ClientTest : public testing::Test {
protected:
    void SetUp() override;

    using ScopedEnv = quillmere::tunnel::test_support::ScopedEnv;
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

// The visible widgets of the app whose class has the given name.
QList<QWidget*> widgetsOf(QWidget* root, const char* className);
QWidget* visibleNamed(QWidget* root, const char* className, const QString& accessibleName);
void click(QWidget* widget);

// Each step asserts (gtest) and returns early on failure; callers check HasFatalFailure.
void signIn(QWidget* view, const QString& email, const QString& password);
void pickServer(QWidget* view, const QString& name);
// From the dashboard: presses the orb and waits for the PROTECTED pill.
void connectFromDashboard(QWidget* view);

}  // namespace client_driver
