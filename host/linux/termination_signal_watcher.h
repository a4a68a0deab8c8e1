#pragma once

#include <QtCore/QObject>

#include <functional>

class QSocketNotifier;

namespace quillmere::host {

// Turns SIGINT and SIGTERM into a call on the UI thread, so that stopping the host from a
// terminal or a service manager closes the window the normal way (and tears an active tunnel
// down) instead of leaving the tunnel up.
class TerminationSignalWatcher : public QObject {
public:
    explicit TerminationSignalWatcher(std::function<void()> onSignal);
    ~TerminationSignalWatcher() override;

    // False when the signals could not be watched; the defaults then stay in place.
    bool watching() const { return _notifier != nullptr; }

private:
    static void _handleSignal(int signal);
    void _drain();

    std::function<void()> _onSignal;
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace quillmere::host
