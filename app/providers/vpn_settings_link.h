#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/models/vpn_server.h"

class SettingsStore;
class VpnProvider;

// Applies the user's settings to one signed-in VpnProvider: hands it the kill switch (and
// whether its block lets the local network through) and the custom DNS servers at once
// and on every change, remembers the server of each connection that comes up, and makes the
// one auto-connect of the run once the catalogue is there. Each catalogue that arrives drops
// the favourites and recents it no longer has.
class VpnSettingsLink : public QObject {
    Q_OBJECT

public:
    VpnSettingsLink(VpnProvider& vpn, SettingsStore& settings, QObject* parent = nullptr);

    // The last server when the catalogue still has it, else the recommended one.
    static std::optional<VpnServer> autoConnectServer(const std::vector<VpnServer>& servers,
                                                      const std::optional<std::string>& lastId);

    bool autoConnectPending() const { return _autoConnectPending; }

private:
    void pushKillSwitch();
    void pushAllowLocalNetwork();
    void pushCustomDns();
    void pushLockdown();
    void onVpnChanged();
    void recordLastServer();
    void forgetGoneServers();
    void tryAutoConnect();

    VpnProvider& _vpn;
    SettingsStore& _settings;
    std::optional<bool> _killSwitchSent;
    std::optional<bool> _allowLocalNetworkSent;
    bool _autoConnectPending = false;
    bool _wasLoading = false;
};
