#include "engine_view.h"

#include "platform/platform_services.h"

#include <QtCore/QMetaObject>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtWidgets/QVBoxLayout>

namespace quillmere::engine {

EngineView::EngineView() {
    // Hosts that adopt the native window as a child (Windows) must not get a second frame.
    setWindowFlag(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
}

void EngineView::forceRedraw() {
    // A host that made the native window its child (Windows) shows it with its own window, but
    // only a view the toolkit shows has the visible style and paints on screen.
    if (!isVisible() && internalWinId() != 0 &&
        platform::hasForeignParent(reinterpret_cast<void*>(internalWinId()))) {
        show();
    }
    update();
    if (!isOnScreen()) {
        QMetaObject::invokeMethod(this, &EngineView::renderOffscreen, Qt::QueuedConnection);
    }
}

void EngineView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    emit framePainted();
}

bool EngineView::isOnScreen() const {
    const QWindow* window = this->window()->windowHandle();
    return isVisible() && window != nullptr && window->isExposed();
}

void EngineView::renderOffscreen() {
    // Renders the whole widget tree, the app's widgets included, as a frame would.
    QPixmap frame(size().expandedTo(QSize(1, 1)));
    render(&frame);
}

}  // namespace quillmere::engine
