#pragma once

#include <QPixmap>
#include <QRectF>

#include "app/models/vpn_server.h"
#include "app/widgets/home/servers/server_list_tile_look.h"

class GlowCache;
class QPainter;

// One row of the server list: flag, name and country, load badge and, when selected, a check
// mark, in a rounded box whose look follows selection and hover. The list paints rows only
// where they are on screen; a row's live state is its ServerListTileState.
class ServerListTile {
public:
    struct Style {
        qreal paddingX = 16;
        qreal paddingY = 14;
        qreal radius = 12;
        qreal flagTile = 42;
        qreal flagTileRadius = 8;
        qreal flagTileOpacity = 0.12;
        qreal flagSize = 22;
        qreal gap = 12;
        qreal nameGap = 2;
        int nameWeight = 600;
        qreal checkGap = 8;
        qreal checkSize = 24;
        qreal glowBlur = 16;
        qreal glowSpread = -2;
        qreal rowGap = 8;
    };
    static const Style& style();

    ServerListTile(const VpnServer& server, bool isSelected);

    // The box's height; rows stand rowGap apart.
    static qreal height();

    // Paints the row's box at `box` in `look`, with the flag already rendered.
    void paint(QPainter& painter, const QRectF& box, const ServerListTileLook& look,
               const QPixmap& flag, GlowCache& glows) const;

    // The flag emoji drawn once into a pixmap of the flag's size.
    static QPixmap renderFlag(const QString& flag, qreal devicePixelRatio);

private:
    void paintGlow(QPainter& painter, const QRectF& box, const ServerListTileLook& look,
                   GlowCache& glows) const;
    void paintContent(QPainter& painter, const QRectF& content, const QPixmap& flag) const;

    const VpnServer& _server;
    bool _isSelected;
};
