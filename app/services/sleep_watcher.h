#pragma once

#include <QObject>

// Tells when the machine is about to sleep and when it has woken up again. logind's signal on
// Linux; tests drive a fake.
class SleepWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SleepWatcher() override = default;

    // The system's own: logind on Linux; on Windows one that never tells, as the tunnel
    // service there rides out sleep by itself.
    static SleepWatcher* forThisSystem(QObject* parent);

signals:
    void aboutToSleep();
    void resumed();
};
