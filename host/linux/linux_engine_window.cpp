#include "linux_engine_window.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace quillmere::host {

LinuxEngineWindow::LinuxEngineWindow(const EngineSettings& settings,
                                     std::unique_ptr<TunnelController> tunnel)
    : _settings(settings), _tunnel(std::move(tunnel)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

LinuxEngineWindow::~LinuxEngineWindow() {
    if (_tunnel->tunnelActive()) {
        _tunnel->tearDownOnExit(kDestructorTeardownText);
    }
    _tunnel.reset();
    _viewController.reset();
}

bool LinuxEngineWindow::create(const QString& title, const QPoint& origin, const QSize& size) {
    setWindowTitle(title);
    move(origin);
    resize(size);
    return _startEngine();
}

bool LinuxEngineWindow::_startEngine() {
    // The engine draws in physical pixels.
    const qreal ratio = devicePixelRatioF();
    _viewController.reset(QuillmereViewControllerCreate(static_cast<int>(width() * ratio),
                                                        static_cast<int>(height() * ratio),
                                                        &_settings.projectSettings()));
    if (!_viewController) {
        return false;
    }
    QuillmereEngine* engine = QuillmereViewControllerGetEngine(_viewController.get());
    QuillmereView* view = QuillmereViewControllerGetView(_viewController.get());
    auto* viewWidget = view ? static_cast<QWidget*>(QuillmereViewGetWidget(view)) : nullptr;
    if (!engine || !viewWidget) {
        return false;
    }

    _tunnel->registerChannel(QuillmereEngineGetMessenger(engine));
    _tunnel->reportWireGuardPresence();
    _tunnel->removeOrphanedTunnel();

    layout()->addWidget(viewWidget);
    setFocusProxy(viewWidget);
    viewWidget->setFocus();
    QuillmereEngineSetNextFrameCallback(engine, &LinuxEngineWindow::_onFirstFrame, this);
    QuillmereViewControllerForceRedraw(_viewController.get());
    return true;
}

void LinuxEngineWindow::_stopEngine() {
    // The view widget belongs to the engine, which deletes it with the controller.
    _viewController.reset();
    if (_tunnel->tunnelActive()) {
        _tunnel->tearDownOnExit(kOnDestroyTeardownText);
    }
}

void LinuxEngineWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    _stopEngine();
    QuillmereQuitEventLoop(0);
}

void LinuxEngineWindow::_onFirstFrame(void* window) {
    static_cast<LinuxEngineWindow*>(window)->show();
}

}  // namespace quillmere::host
