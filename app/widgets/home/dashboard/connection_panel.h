#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "app/models/connection_health.h"
#include "app/models/vpn_connection_state.h"
#include "app/models/vpn_server.h"
#include "app/models/vpn_session_stats.h"

class InfoCardsColumn;
class OrbColumn;

// The dashboard's body: the orb column taking the free width and, 24 pixels to its right, the
// 280-wide column of info cards. It runs neither action itself: the orb's requests are passed
// on as the panel's own.
class ConnectionPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGap = 24;

    struct Inputs {
        VpnConnectionState connectionState = VpnConnectionState::disconnected;
        std::optional<VpnServer> selectedServer;
        VpnSessionStats stats;
        std::optional<std::string> vpnIp;
        ConnectionHealth health = ConnectionHealth::good;
        std::optional<std::string> resumeReport;
        std::optional<std::string> networkReport;
        std::optional<std::string> dns{};
        bool customDns = false;
        // "Always require VPN" is holding traffic back (no tunnel is up).
        bool blockedByLockdown = false;
        bool operator==(const Inputs&) const = default;
    };

    ConnectionPanel(const Inputs& inputs, QWidget* parent);

    void setInputs(const Inputs& inputs);
    OrbColumn* orbColumn() const { return _orbColumn; }
    InfoCardsColumn* infoCards() const { return _infoCards; }

signals:
    void connectRequested();
    void disconnectRequested();

private:
    OrbColumn* _orbColumn = nullptr;
    InfoCardsColumn* _infoCards = nullptr;
};
