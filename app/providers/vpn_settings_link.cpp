/*
 * Carries settings into the VPN provider and the results of connections and catalogue loads back
 * into the settings store. The two changed signals drive it: a settings change runs the four
 * pushes, while a provider change runs onVpnChanged, which records the server, prunes stored ids
 * and tries the auto-connect as long as it is pending. Neither signal says what changed, so the
 * handlers run often and have to tolerate being called with nothing new.
 */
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
    // The pushes come before the first onVpnChanged, because that call can start the auto-connect,
    // which must already go out with the user's kill switch, local network, DNS and lockdown
    // choices.
    pushKillSwitch();
    pushAllowLocalNetwork();
    pushCustomDns();
    pushLockdown();
    // The one place that arms the auto-connect; later settings changes do not arm it again.
    _autoConnectPending = _settings.takeLaunchAutoConnect();
    QObject::connect(&_settings, &SettingsStore::changed, this, &VpnSettingsLink::pushKillSwitch);
    QObject::connect(&_settings, &SettingsStore::changed, this,
                     &VpnSettingsLink::pushAllowLocalNetwork);
    QObject::connect(&_settings, &SettingsStore::changed, this, &VpnSettingsLink::pushCustomDns);
    QObject::connect(&_settings, &SettingsStore::changed, this, &VpnSettingsLink::pushLockdown);
    QObject::connect(&_vpn, &VpnProvider::changed, this, &VpnSettingsLink::onVpnChanged);
    // A catalogue or connection that was there before the signals were connected announces itself
    // no more, so it is picked up here.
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
    // An empty optional equals neither true nor false, so the first call sends even a value that
    // matches the provider's default.
    if (_killSwitchSent == enabled) {
        return;
    }
    _killSwitchSent = enabled;
    _vpn.setKillSwitchEnabled(enabled);
}

void VpnSettingsLink::pushAllowLocalNetwork() {
    const bool allow = _settings.value(SettingsStore::Switch::allowLocalNetwork);
    if (_allowLocalNetworkSent == allow) {
        return;
    }
    _allowLocalNetworkSent = allow;
    _vpn.setAllowLocalNetwork(allow);
}

// The provider ignores a list it already has.
void VpnSettingsLink::pushCustomDns() {
    _vpn.setCustomDns(_settings.customDnsInForce());
}

// Off at start sends nothing (the provider starts off): no helper starts for a switch that is off.
void VpnSettingsLink::pushLockdown() {
    _vpn.setLockdown(_settings.value(SettingsStore::Switch::alwaysRequireVpn));
}

void VpnSettingsLink::onVpnChanged() {
    recordLastServer();
    forgetGoneServers();
    if (_autoConnectPending) {
        tryAutoConnect();
    }
}

void VpnSettingsLink::recordLastServer() {
    if (_vpn.connectionState() == VpnConnectionState::connected && _vpn.selectedServer()) {
        _settings.setLastServerId(_vpn.selectedServer()->id());
        _settings.addRecentServer(_vpn.selectedServer()->id());
    }
}

// Only when a load has just ended with a catalogue: a search or a tick changes nothing here.
void VpnSettingsLink::forgetGoneServers() {
    // Detects the end of a load: isLoadingServers going true, false, false over three changes
    // gives loaded only at the second.
    const bool loaded = _wasLoading && !_vpn.isLoadingServers();
    _wasLoading = _vpn.isLoadingServers();
    if (!loaded || _vpn.servers().empty()) {
        return;
    }
    std::vector<std::string> ids;
    ids.reserve(_vpn.servers().size());
    for (const VpnServer& server : _vpn.servers()) {
        ids.push_back(server.id());
    }
    _settings.keepOnlyServers(ids);
}

void VpnSettingsLink::tryAutoConnect() {
    if (_vpn.isLoadingServers() || _vpn.servers().empty()) {
        return;
    }
    // Cleared before anything is started, since changes made by selectServer or connect can lead
    // back into onVpnChanged and would start a second attempt. It also stays cleared when no
    // connection is made below.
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
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped, and the provider reports failures through errorMessage.
    _vpn.connect();
}
