#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "app/models/vpn_server.h"

// The statistics view's card of the server in use: an icon tile, name and country, and the
// tunnel address at the right end when there is one.
class CurrentServerCard : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal padding = 16;
        qreal radius = 12;
        qreal tilePadding = 8;
        qreal tileRadius = 8;
        qreal tileOpacity = 0.15;
        qreal iconSize = 24;
        qreal gap = 16;
        int addressWeight = 600;
    };
    static const Style& style();

    explicit CurrentServerCard(QWidget* parent);

    void setServer(const VpnServer& server, const std::optional<std::string>& vpnIp);
    const std::optional<std::string>& vpnIp() const { return _vpnIp; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<VpnServer> _server;
    std::optional<std::string> _vpnIp;
};
