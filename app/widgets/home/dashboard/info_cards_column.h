#pragma once

#include <array>
#include <optional>
#include <string>

#include <QWidget>

#include "app/models/vpn_server.h"
#include "app/models/vpn_session_stats.h"
#include "app/widgets/home/dashboard/info_card.h"

// The dashboard's right column: the selected server, the session time and the tunnel
// address, then download and upload side by side.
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
        bool operator==(const Inputs&) const = default;
    };

    // The five cards' content, top to bottom: server, duration, address, download, upload.
    static std::array<InfoCard::Content, 5> cardsFor(const Inputs& inputs);

    InfoCardsColumn(const Inputs& inputs, QWidget* parent);

    void setInputs(const Inputs& inputs);
    InfoCard* card(int index) const { return _cards[static_cast<size_t>(index)]; }

private:
    std::array<InfoCard*, 5> _cards{};
};
