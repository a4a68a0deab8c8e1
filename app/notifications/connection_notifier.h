#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include "app/models/connection_notice.h"

class DesktopNotifier;
class SettingsStore;
class VpnProvider;

// Tells the desktop when the connection changes on its own, while the window is in the
// background: fed by the VPN state's notifications, it keeps the last state it saw and hands
// at most one notice per change to the desktop's notifier, and only with the "Notifications"
// setting on.
class ConnectionNotifier : public QObject {
    Q_OBJECT

public:
    using FocusProbe = std::function<bool()>;

    ConnectionNotifier(std::unique_ptr<DesktopNotifier> notifier,
                       std::shared_ptr<SettingsStore> settings, FocusProbe windowHasFocus,
                       QObject* parent = nullptr);
    ~ConnectionNotifier() override;

    // The VPN state of the signed-in client, or none after sign-out. A new one starts from its
    // present state: signing in tells nothing.
    void follow(VpnProvider* vpn);

    static ConnectionNotice::Snapshot snapshotOf(const VpnProvider& vpn);

private:
    void onVpnChanged();

    std::unique_ptr<DesktopNotifier> _notifier;
    std::shared_ptr<SettingsStore> _settings;
    FocusProbe _windowHasFocus;
    QPointer<VpnProvider> _vpn;
    ConnectionNotice::Snapshot _last;
};
