#pragma once

#include <memory>

#include <QWidget>

class HomeScreen;
class HttpClient;
class ServerRepository;
class SessionRepository;
class TunnelChannel;
class VpnService;
class VpnSettingsLink;

// The signed-in part for one authenticated client: its repositories and VPN service, made at
// once, the VpnProvider, made on its first lookup and disposed with this widget, and the home
// screen. With the user's settings above it, a VpnSettingsLink applies them to the provider.
class VpnSubtree : public QWidget {
    Q_OBJECT

public:
    VpnSubtree(std::shared_ptr<HttpClient> client, std::shared_ptr<TunnelChannel> tunnel,
               QWidget* parent);
    ~VpnSubtree() override;

    const std::shared_ptr<HttpClient>& client() const { return _client; }
    HomeScreen* homeScreen() const { return _home; }
    // The sign-in ends: a wanted connection goes with it.
    void endForSignOut();

private:
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<ServerRepository> _serverRepository;
    std::shared_ptr<SessionRepository> _sessionRepository;
    std::shared_ptr<VpnService> _vpnService;
    HomeScreen* _home = nullptr;
    std::unique_ptr<VpnSettingsLink> _settingsLink;
};
