/*
 * Turns the VPN state's change signals into desktop notices. follow() takes a first snapshot and
 * connects; each later signal takes a new one, and ConnectionNotice::between() decides from the
 * old and new pair whether there is something to tell. A notice then still has to pass the setting
 * and the focus check before it is shown.
 */
#include "app/notifications/connection_notifier.h"

#include "app/notifications/desktop_notifier.h"
#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"

ConnectionNotifier::ConnectionNotifier(std::unique_ptr<DesktopNotifier> notifier,
                                       std::shared_ptr<SettingsStore> settings,
                                       FocusProbe windowHasFocus, QObject* parent)
    : QObject(parent)
    , _notifier(std::move(notifier))
    , _settings(std::move(settings))
    , _windowHasFocus(std::move(windowHasFocus)) {}

ConnectionNotifier::~ConnectionNotifier() = default;

ConnectionNotice::Snapshot ConnectionNotifier::snapshotOf(const VpnProvider& vpn) {
    ConnectionNotice::Snapshot snapshot;
    snapshot.state = vpn.connectionState();
    snapshot.health = vpn.health();
    if (vpn.selectedServer()) {
        snapshot.server = vpn.selectedServer()->name();
    }
    snapshot.errorMessage = vpn.errorMessage();
    return snapshot;
}

void ConnectionNotifier::follow(VpnProvider* vpn) {
    if (vpn == _vpn) {
        return;
    }
    if (_vpn) {
        // Without this, the former state's signals would still arrive and be compared with the new
        // one's snapshots.
        disconnect(_vpn, nullptr, this, nullptr);
    }
    _vpn = vpn;
    _last = _vpn ? snapshotOf(*_vpn) : ConnectionNotice::Snapshot{};
    if (_vpn) {
        connect(_vpn, &VpnProvider::changed, this, &ConnectionNotifier::onVpnChanged);
    }
}

void ConnectionNotifier::onVpnChanged() {
    if (!_vpn) {
        return;
    }
    const ConnectionNotice::Snapshot now = snapshotOf(*_vpn);
    const std::optional<ConnectionNotice> notice = ConnectionNotice::between(_last, now);
    // The state moves on whether or not this change is told, so none is told twice.
    _last = now;
    if (!notice || !_notifier) {
        return;
    }
    // Without a settings store, notices count as switched on.
    if (_settings && !_settings->value(SettingsStore::Switch::notifications)) {
        return;
    }
    // An empty probe counts as a window without focus, so the notice is shown.
    if (_windowHasFocus && _windowHasFocus()) {
        return;
    }
    _notifier->show(*notice);
}
