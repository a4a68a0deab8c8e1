#pragma once

#include <memory>

#include <QIcon>

#include "app/notifications/desktop_notifier.h"

class QSystemTrayIcon;
class QTimer;

// Windows: the notification area's balloon. A balloon needs an icon of ours in the tray, so
// the icon shows while the balloon does and goes again after it.
class TrayBalloonNotifier : public DesktopNotifier {
public:
    static constexpr int kBalloonMilliseconds = 8000;

    explicit TrayBalloonNotifier(const QIcon& icon);
    ~TrayBalloonNotifier() override;

    void show(const ConnectionNotice& notice) override;

    QSystemTrayIcon* icon() const { return _icon.get(); }

private:
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QTimer> _hide;
};
