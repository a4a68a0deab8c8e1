#include "app/providers/vpn_settings_link.h"

#include <algorithm>

#include <quillmere/contract/log_text.h>

#include "app/log/console_log.h"
#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"

namespace {

constexpr ConsoleLog::Prefixed console("VpnSettingsLink");

}  // namespace

VpnSettingsLink::VpnSettingsLink(VpnProvider& vpn, SettingsStore& settings, QObject* parent)
    : QObject(parent), _vpn(vpn), _settings(settings) {
    pushKillSwitch();
    _autoConnectPending = _settings.takeLaunchAutoConnect();
    QObject::connect(&_settings, &SettingsStore::changed, this, &VpnSettingsLink::pushKillSwitch);
    QObject::connect(&_vpn, &VpnProvider::changed, this, &VpnSettingsLink::onVpnChanged);
    onVpnChanged();
}

std::optional<VpnServer> VpnSettingsLink::autoConnectServer(
    const std::vector<VpnServer>& servers, const std::optional<std::string>& lastId) {
    if (lastId) {
        const auto last =
            std::find_if(servers.begin(), servers.end(),
                         [&](const VpnServer& server) { return server.id() == *lastId; });
        if (last != servers.end()) {
            return *last;
        }
    }
    return VpnService::recommendBestServer(servers);
}

void VpnSettingsLink::pushKillSwitch() {
    const bool enabled = _settings.value(SettingsStore::Switch::killSwitch);
    if (_killSwitchSent == enabled) {
        return;
    }
    _killSwitchSent = enabled;
    _vpn.setKillSwitchEnabled(enabled);
}

void VpnSettingsLink::onVpnChanged() {
    recordLastServer();
    if (_autoConnectPending) {
        tryAutoConnect();
    }
}

void VpnSettingsLink::recordLastServer() {
    if (_vpn.connectionState() == VpnConnectionState::connected && _vpn.selectedServer()) {
        _settings.setLastServerId(_vpn.selectedServer()->id());
    }
}

void VpnSettingsLink::tryAutoConnect() {
    if (_vpn.isLoadingServers() || _vpn.servers().empty()) {
        return;
    }
    _autoConnectPending = false;
    // The user was quicker; their choice stands.
    if (_vpn.connectionState() != VpnConnectionState::disconnected) {
        return;
    }
    const std::optional<VpnServer> server =
        autoConnectServer(_vpn.servers(), _settings.lastServerId());
    if (!server) {
        return;
    }
    // The id comes from the backend: a line break in it must not forge a log line.
    console("auto-connect to " + quillmere::contract::EscapeForLog(server->id()));
    _vpn.selectServer(*server);
    _vpn.connect();
}
