/*
 * Wires a VpnProvider to fake catalogue, session and tunnel objects and provides it on a plain
 * widget that becomes the parent of a view. The fakes are public and shared with the service, so a
 * test can change their answers at any time after construction. Views find the provider through
 * the host, so they must be created as its children and be gone before the provider is.
 */
#pragma once

#include <memory>

#include <QWidget>

#include "app/providers/vpn_provider.h"
#include "app/services/vpn_service.h"
#include "app/ui/state_scope.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/scripted_tunnel_channel.h"

// A window-sized widget with a VpnProvider on canned backends placed on it, for the
// signed-in views: build the view with host() as its parent.
class VpnScreenHost {
public:
    static constexpr QSize kWindow{1280, 720};

    VpnScreenHost() {
        sessions->answer = {{"session_id", "sess-1"},
                            {"private_key", "priv"},
                            {"public_key", "pub"},
                            {"endpoint", "198.51.100.1:51820"},
                            {"address", "10.8.0.7/32"}};
        // The loads are deliberately out of order, 42, 18, 75, so a list sorted by load differs
        // from this one.
        catalogue->servers = {VpnServer("de", "Frankfurt #1", "Germany", 42),
                              VpnServer("jp", "Tokyo 1", "Japan", 18),
                              VpnServer("ch", "Zurich #1", "Switzerland", 75)};
        provider = std::make_unique<VpnProvider>(
            std::make_shared<VpnService>(catalogue, sessions, channel));
        host = std::make_unique<QWidget>();
        host->resize(kWindow);
        StateScope::provide<VpnProvider>(host.get(), *provider);
    }

    ~VpnScreenHost() {
        // Deletes the views first, while the provider they use is still alive. Disposing of it
        // comes second, when no widget is left to be told of changes.
        host.reset();
        provider->dispose();
    }

    std::shared_ptr<FakeServerCatalogue> catalogue = std::make_shared<FakeServerCatalogue>();
    std::shared_ptr<FakeSessionBackend> sessions = std::make_shared<FakeSessionBackend>();
    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
    std::unique_ptr<VpnProvider> provider;
    std::unique_ptr<QWidget> host;
};
