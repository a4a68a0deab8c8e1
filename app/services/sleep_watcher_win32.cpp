/*
 * Supplies a plain SleepWatcher, owned by parent, that emits nothing itself.
 */
#include "app/services/sleep_watcher.h"

SleepWatcher* SleepWatcher::forThisSystem(QObject* parent) {
    return new SleepWatcher(parent);
}
