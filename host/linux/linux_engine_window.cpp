#include "linux_engine_window.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace quillmere::host {

LinuxEngineWindow::LinuxEngineWindow(const EngineSettings& settings,
                                     std::unique_ptr<TunnelController> tunnel)
    : _session(settings, std::move(tunnel)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

LinuxEngineWindow::~LinuxEngineWindow() = default;

bool LinuxEngineWindow::create(const QString& title, const QPoint& origin, const QSize& size) {
    setWindowTitle(title);
    move(origin);
    resize(size);
    // The engine draws in physical pixels.
    const qreal ratio = devicePixelRatioF();
    QuillmereView* view =
        _session.start(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    auto* viewWidget = view ? static_cast<QWidget*>(QuillmereViewGetWidget(view)) : nullptr;
    if (!viewWidget) {
        return false;
    }
    layout()->addWidget(viewWidget);
    setFocusProxy(viewWidget);
    viewWidget->setFocus();
    // Shown at once: a toolkit window paints its widgets before it first reaches the screen,
    // so its first frame is the engine's, and no empty window shows. Waiting for a frame
    // while hidden would have the engine paint everything offscreen first, then again.
    show();
    return true;
}

void LinuxEngineWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    _session.stop();
    QuillmereQuitEventLoop(0);
}

}  // namespace quillmere::host
