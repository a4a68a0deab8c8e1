/*
 * Controls the Qt window around a content widget and catches the user's close of it. A filter on
 * the content notices a change of parent and looks up the top-level window again; the filter on
 * that window offers a spontaneous close to the handler. Both widgets are held through QPointer,
 * so once the window is destroyed the calls on it do nothing.
 */
#include "app/root/qt_tray_window.h"

#include <QEvent>

QtTrayWindow::QtTrayWindow(QWidget* content) : _content(content) {
    if (_content) {
        _content->installEventFilter(this);
    }
    attachToWindow();
}

QtTrayWindow::~QtTrayWindow() {
    if (_window) {
        _window->removeEventFilter(this);
    }
    if (_content) {
        _content->removeEventFilter(this);
    }
}

void QtTrayWindow::setUserCloseHandler(UserCloseHandler handler) {
    _onUserClose = std::move(handler);
}

void QtTrayWindow::attachToWindow() {
    QWidget* window = _content ? _content->window() : nullptr;
    if (window == _window) {
        return;
    }
    if (_window) {
        _window->removeEventFilter(this);
    }
    _window = window;
    // When the content is itself the top-level window, the constructor has already put the filter
    // on it.
    if (_window && _window != _content) {
        _window->installEventFilter(this);
    }
}

bool QtTrayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _content && event->type() == QEvent::ParentChange) {
        attachToWindow();
    }
    // Only the user's close comes from the window system; Quit and a stop signal close for real.
    if (watched == _window && event->type() == QEvent::Close && event->spontaneous() &&
        _onUserClose && _onUserClose()) {
        // A close event starts out accepted, so it must be ignored for the window to stay open;
        // returning true keeps the window from handling it.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QtTrayWindow::hide() {
    if (_window) {
        _window->hide();
    }
}

void QtTrayWindow::minimize() {
    if (_window) {
        _window->showMinimized();
    }
}

void QtTrayWindow::bringBack() {
    if (!_window) {
        return;
    }
    _window->showNormal();
    _window->raise();
    _window->activateWindow();
}

void QtTrayWindow::close() {
    if (_window) {
        _window->close();
    }
}

std::unique_ptr<TrayWindow> TrayWindow::forContent(QWidget* content) {
    return std::make_unique<QtTrayWindow>(content);
}
