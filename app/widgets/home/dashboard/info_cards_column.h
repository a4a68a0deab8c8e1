#pragma once

#include <array>
#include <optional>
#include <string>

#include <QWidget>

#include "app/models/vpn_server.h"
#include "app/models/vpn_session_stats.h"
#include "app/widgets/home/dashboard/info_card.h"

// The dashboard's right column: the selected server, the session time, the tunnel address and
// the DNS servers, then download and upload side by side.
class InfoCardsColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr int kGap = 16;

    struct Inputs {
        std::optional<VpnServer> selectedServer;
        VpnSessionStats stats;
        std::optional<std::string> vpnIp;
        bool isConnected = false;
        std::optional<std::string> dns{};  // the servers the live connection was given
        // The servers in use are the user's own, or (not connected) will be at the next connect.
        bool customDns = false;
        bool operator==(const Inputs&) const = default;
    };

    static constexpr int kCards = 6;
    static constexpr int kDnsCard = 5;  // drawn under the address, before the compact row
    // The cards' content: server, duration, address, download, upload, DNS.
    static std::array<InfoCard::Content, kCards> cardsFor(const Inputs& inputs);

    InfoCardsColumn(const Inputs& inputs, QWidget* parent);

    void setInputs(const Inputs& inputs);
    InfoCard* card(int index) const { return _cards[static_cast<size_t>(index)]; }

private:
    std::array<InfoCard*, kCards> _cards{};
};
