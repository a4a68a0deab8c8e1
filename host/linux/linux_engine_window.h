#pragma once

#include "common/engine_settings.h"
#include "common/engine_view_session.h"
#include "common/tunnel_controller.h"

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

namespace quillmere::host {

// The host's top-level window on Linux: a toolkit window that holds the engine's view, which
// runs the app module, and wires the tunnel controller to it. Same steps as on Windows.
class LinuxEngineWindow : public QWidget {
public:
    LinuxEngineWindow(const EngineSettings& settings, std::unique_ptr<TunnelController> tunnel);
    ~LinuxEngineWindow() override;

    // Sets up the window (origin and size in logical pixels), starts the engine, runs the
    // start-up steps and shows the window, which paints the engine's first frame. False (and
    // nothing shown) when the engine could not start.
    bool create(const QString& title, const QPoint& origin, const QSize& size);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    EngineViewSession _session;
};

}  // namespace quillmere::host
