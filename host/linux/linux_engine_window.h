#pragma once

#include "common/engine_settings.h"
#include "common/tunnel_controller.h"

#include <quillmere_engine.h>

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>
#include <string_view>

namespace quillmere::host {

// The host's top-level window on Linux: a toolkit window that holds the engine's view, which
// runs the app module, and wires the tunnel controller to it. Same steps as on Windows.
class LinuxEngineWindow : public QWidget {
public:
    static constexpr std::string_view kOnDestroyTeardownText =
        "OnDestroy: Tearing down active tunnel";
    static constexpr std::string_view kDestructorTeardownText =
        "Destructor: cleaning up active tunnel";

    LinuxEngineWindow(const EngineSettings& settings, std::unique_ptr<TunnelController> tunnel);
    ~LinuxEngineWindow() override;

    // Sets up the hidden window (origin and size in logical pixels), starts the engine and
    // runs the start-up steps; the window shows itself on the engine's first frame. False
    // when the engine could not start.
    bool create(const QString& title, const QPoint& origin, const QSize& size);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ViewControllerDeleter {
        void operator()(QuillmereViewController* controller) const {
            QuillmereViewControllerDestroy(controller);
        }
    };
    using ViewControllerPtr = std::unique_ptr<QuillmereViewController, ViewControllerDeleter>;

    bool _startEngine();
    void _stopEngine();
    static void _onFirstFrame(void* window);

    EngineSettings _settings;
    ViewControllerPtr _viewController;
    std::unique_ptr<TunnelController> _tunnel;
};

}  // namespace quillmere::host
