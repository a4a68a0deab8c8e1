/*
 * Raises a tray balloon for each notice and keeps the icon visible only around it. The constructor
 * wires both ways of hiding the icon, a one-shot timer and a click on the balloon; show() then
 * only has to start the timer.
 */
#include "app/notifications/tray_balloon_notifier.h"

#include <QSystemTrayIcon>
#include <QTimer>

std::unique_ptr<DesktopNotifier> DesktopNotifier::forThisDesktop(const QString& iconFile) {
    return std::make_unique<TrayBalloonNotifier>(QIcon(iconFile));
}

TrayBalloonNotifier::TrayBalloonNotifier(const QIcon& icon)
    : _icon(std::make_unique<QSystemTrayIcon>(icon)), _hide(std::make_unique<QTimer>()) {
    _icon->setToolTip(QStringLiteral("Quillmere"));
    _hide->setSingleShot(true);
    QObject::connect(_hide.get(), &QTimer::timeout, _icon.get(), &QSystemTrayIcon::hide);
    QObject::connect(_icon.get(), &QSystemTrayIcon::messageClicked, _icon.get(),
                     &QSystemTrayIcon::hide);
}

TrayBalloonNotifier::~TrayBalloonNotifier() = default;

void TrayBalloonNotifier::show(const ConnectionNotice& notice) {
    // Without a tray the notice is dropped.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    const QSystemTrayIcon::MessageIcon kind = notice.urgency == ConnectionNotice::Urgency::critical
                                                  ? QSystemTrayIcon::Warning
                                                  : QSystemTrayIcon::Information;
    _icon->show();
    _icon->showMessage(QString::fromStdString(notice.summary), QString::fromStdString(notice.body),
                       kind, kBalloonMilliseconds);
    // Starting again restarts a running timer: a second notice 5 s after the first hides the icon
    // at 13 s, not 8 s.
    _hide->start(kBalloonMilliseconds);
}
