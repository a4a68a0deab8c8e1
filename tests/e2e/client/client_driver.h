#pragma once

#include <memory>

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include "common/worker_tunnel_controller.h"
#include "quillmere_engine.h"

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
    std::unique_ptr<QuillmereViewController, ViewControllerDeleter> controller;
    std::unique_ptr<quillmere::host::WorkerTunnelController> tunnel;
    QWidget window;
    QWidget* view = nullptr;
};

// Null when the engine could not start; the window is shown.
std::unique_ptr<ClientWindow> openClient(const QSize& size);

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
