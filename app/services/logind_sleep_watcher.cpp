/*
 * Turns logind's sleep signal on the system bus into the aboutToSleep and resumed signals of
 * SleepWatcher. The constructor subscribes once, and each bus signal then arrives in
 * onPrepareForSleep.
 */
#include "app/services/logind_sleep_watcher.h"

#include <QDBusConnection>
#include <QString>

#include "app/log/console_log.h"

namespace {

constexpr ConsoleLog::Prefixed console("SleepWatcher");

}  // namespace

LogindSleepWatcher::LogindSleepWatcher(QObject* parent) : SleepWatcher(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a connection no match is attempted. The slot is found by its text at run time, so
    // its name and bool parameter must stay in step with the declaration.
    _watching = bus.isConnected() &&
                bus.connect(QStringLiteral("org.freedesktop.login1"),
                            QStringLiteral("/org/freedesktop/login1"),
                            QStringLiteral("org.freedesktop.login1.Manager"),
                            QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    if (_watching) {
        console("Watching logind for sleep and resume");
    } else {
        console("No system bus: sleep and resume are not watched");
    }
}

void LogindSleepWatcher::onPrepareForSleep(bool sleeping) {
    console(sleeping ? "The machine is going to sleep" : "The machine has resumed");
    if (sleeping) {
        emit aboutToSleep();
    } else {
        emit resumed();
    }
}

SleepWatcher* SleepWatcher::forThisSystem(QObject* parent) {
    return new LogindSleepWatcher(parent);
}
