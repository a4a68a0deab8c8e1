#pragma once

#include "app/services/sleep_watcher.h"

// Follows logind's PrepareForSleep on the system bus: true before the machine sleeps, false
// once it is back. Only the bus name's owner is listened to, so no other client of the bus
// can fake a resume.
class LogindSleepWatcher : public SleepWatcher {
    Q_OBJECT

public:
    explicit LogindSleepWatcher(QObject* parent = nullptr);

    // False when there is no system bus or it refused the match: sleep goes unnoticed.
    bool isWatching() const { return _watching; }

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    bool _watching = false;
};
