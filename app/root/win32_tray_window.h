#pragma once

#include <windows.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/root/tray_window.h"

// The host's Win32 window around the engine's view, whose messages Qt never sees: its WM_CLOSE
// is watched through a subclass of that window. Every WM_CLOSE is the user's (the close box,
// Alt+F4, the taskbar) except the one close() posts. A request to end the program (taskkill
// without /f, which also closes the tray icon's hidden window) ends it through Qt's event loop,
// the host's message loop.
class Win32TrayWindow : public QObject, public TrayWindow {
    Q_OBJECT

public:
    explicit Win32TrayWindow(QWidget* content);
    ~Win32TrayWindow() override;

    void setUserCloseHandler(UserCloseHandler handler) override;
    void hide() override;
    void minimize() override;
    void bringBack() override;
    void close() override;

    // The top-level window that holds the content now, or null.
    HWND hostWindow() const;

private:
    static LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    void attach();
    void detach();

    QPointer<QWidget> _content;
    HWND _watched = nullptr;
    bool _closing = false;
    UserCloseHandler _onUserClose;
};
