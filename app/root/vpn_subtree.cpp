/*
 * Assembles what one signed-in client needs, from the repositories up to the home screen. Both
 * repositories share the client, the service joins them with the tunnel, and the provider made
 * from that service is what the home screen, the sleep watcher and the settings link work with.
 * The client must not be null, since its base URL is read during construction.
 */
#include "app/root/vpn_subtree.h"

#include <QVBoxLayout>

#include "app/net/http_client.h"
#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "app/providers/vpn_settings_link.h"
#include "app/repositories/server_repository.h"
#include "app/repositories/session_repository.h"
#include "app/screens/home_screen.h"
#include "app/services/sleep_watcher.h"
#include "app/services/vpn_service.h"
#include "app/ui/state_scope.h"

VpnSubtree::VpnSubtree(std::shared_ptr<HttpClient> client, std::shared_ptr<TunnelChannel> tunnel,
                       QWidget* parent)
    : QWidget(parent)
    , _client(std::move(client))
    , _serverRepository(std::make_shared<ServerRepository>(_client))
    , _sessionRepository(std::make_shared<SessionRepository>(_client))
    , _vpnService(std::make_shared<VpnService>(_serverRepository, _sessionRepository,
                                               std::move(tunnel),
                                               VpnService::backendOf(_client->baseUrl()))) {
    // Registered before the home screen is made, so that a lookup from there finds the provider.
    // The factory keeps its own reference to the service.
    StateScope::provideLazy<VpnProvider>(
        this, [service = _vpnService] { return std::make_unique<VpnProvider>(service); },
        [](VpnProvider& provider) { provider.dispose(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _home = new HomeScreen(this);
    layout->addWidget(_home);
    if (auto* provider = StateScope::read<VpnProvider>(this)) {
        provider->watchSleep(*SleepWatcher::forThisSystem(this));
    }
    // Null when nothing above provides settings; the provider then runs without a link.
    if (auto* settings = StateScope::read<SettingsStore>(this)) {
        _settingsLink =
            std::make_unique<VpnSettingsLink>(*StateScope::read<VpnProvider>(this), *settings);
    }
}

void VpnSubtree::endForSignOut() {
    if (auto* provider = StateScope::read<VpnProvider>(this)) {
        provider->endForSignOut();
    }
}

// The home screen and the settings link go before the VpnProvider they watch.
VpnSubtree::~VpnSubtree() {
    _settingsLink.reset();
    // Deleting the child here also takes it off this widget's list of children, so the base class
    // does not delete it again.
    delete _home;
}
