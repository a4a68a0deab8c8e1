#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/root/tray_window.h"

// The top-level Qt window of the content; the user's close is the spontaneous close event
// (from the window system), the program's own closes are not spontaneous.
class QtTrayWindow : public QObject, public TrayWindow {
    Q_OBJECT

public:
    explicit QtTrayWindow(QWidget* content);
    ~QtTrayWindow() override;

    void setUserCloseHandler(UserCloseHandler handler) override;
    void hide() override;
    void minimize() override;
    void bringBack() override;
    void close() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachToWindow();

    QPointer<QWidget> _content;
    QPointer<QWidget> _window;
    UserCloseHandler _onUserClose;
};
