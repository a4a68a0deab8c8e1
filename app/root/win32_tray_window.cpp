/*
 * Watches and controls the native window that the host has put around the content. A window
 * subclass sends that window's messages through subclassProc, which offers WM_CLOSE to the
 * user-close handler and passes the others on. The host window can change, so each window action
 * first calls attach, which compares the current root window with the watched one and moves the
 * subclass if they differ.
 */
#include "app/root/win32_tray_window.h"

#include <commctrl.h>

#include <QTimer>

namespace {

// Windows identifies a subclass by its procedure and this id together, so installing and removing
// must use the same value.
constexpr UINT_PTR kSubclassId = 0x51554d;  // "QUM"

}  // namespace

Win32TrayWindow::Win32TrayWindow(QWidget* content) : _content(content) {
    attach();
    // The host adopts the engine's view into its own window once the app's main has returned,
    // before its message loop runs.
    QTimer::singleShot(0, this, &Win32TrayWindow::attach);
}

Win32TrayWindow::~Win32TrayWindow() {
    detach();
}

void Win32TrayWindow::setUserCloseHandler(UserCloseHandler handler) {
    _onUserClose = std::move(handler);
}

HWND Win32TrayWindow::hostWindow() const {
    if (!_content) {
        return nullptr;
    }
    // The view's own native window, without making one for a view that has none yet.
    const WId view = _content->window()->internalWinId();
    if (view == 0) {
        return nullptr;
    }
    return GetAncestor(reinterpret_cast<HWND>(view), GA_ROOT);
}

void Win32TrayWindow::attach() {
    HWND host = hostWindow();
    if (host == _watched) {
        return;
    }
    detach();
    // _watched is set only on success; after a failure it stays null and the next attach tries
    // again.
    if (host != nullptr && SetWindowSubclass(host, &Win32TrayWindow::subclassProc, kSubclassId,
                                             reinterpret_cast<DWORD_PTR>(this))) {
        _watched = host;
    }
}

void Win32TrayWindow::detach() {
    if (_watched != nullptr) {
        RemoveWindowSubclass(_watched, &Win32TrayWindow::subclassProc, kSubclassId);
        _watched = nullptr;
    }
}

LRESULT CALLBACK Win32TrayWindow::subclassProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR id, DWORD_PTR self) {
    auto* tray = reinterpret_cast<Win32TrayWindow*>(self);
    switch (message) {
        case WM_CLOSE:
            // Returning 0 without DefSubclassProc stops the close here. The flag is tested first,
            // so the program's own close is not offered to the handler.
            if (!tray->_closing && tray->_onUserClose && tray->_onUserClose()) {
                return 0;
            }
            break;
        case WM_NCDESTROY:
            // The last message a window gets: the subclass must be removed before the handle dies,
            // and clearing _watched keeps detach from using it afterwards.
            RemoveWindowSubclass(window, &Win32TrayWindow::subclassProc, id);
            tray->_watched = nullptr;
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void Win32TrayWindow::hide() {
    attach();
    if (_watched != nullptr) {
        ShowWindow(_watched, SW_HIDE);
    }
}

void Win32TrayWindow::minimize() {
    attach();
    if (_watched != nullptr) {
        ShowWindow(_watched, SW_MINIMIZE);
    }
}

void Win32TrayWindow::bringBack() {
    attach();
    if (_watched == nullptr) {
        return;
    }
    // SW_SHOW would leave a minimised window minimised, so that case needs SW_RESTORE.
    ShowWindow(_watched, IsIconic(_watched) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(_watched);
}

void Win32TrayWindow::close() {
    attach();
    if (_watched == nullptr) {
        return;
    }
    // Set before posting, because subclassProc sees the message only later, when the queue is
    // read.
    _closing = true;
    // Posted: the host's teardown destroys the app's widgets, this one's owner among them.
    PostMessageW(_watched, WM_CLOSE, 0, 0);
}

std::unique_ptr<TrayWindow> TrayWindow::forContent(QWidget* content) {
    return std::make_unique<Win32TrayWindow>(content);
}
