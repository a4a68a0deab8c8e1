#pragma once

#include <QPixmap>
#include <QRectF>

#include "app/models/vpn_server.h"
#include "app/widgets/home/servers/server_list_tile_look.h"

class GlowCache;
class QPainter;

// One row of the server list: flag, name and country, load badge, when selected a check mark,
// and the favourite star at the end, in a rounded box whose look follows selection and hover. The
// list paints rows only where they are on screen; a row's live state is its ServerListTileState.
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
        qreal starGap = 8;
        qreal starSize = 24;
        qreal headingGap = 8;  // between a group's heading and its first row
    };
    static const Style& style();

    ServerListTile(const VpnServer& server, bool isSelected, bool isFavourite);

    // The box's height; rows stand rowGap apart.
    static qreal height();
    // Where the favourite star of the row in `box` is centred.
    static QPointF starCentre(const QRectF& box);
    // The star's glyph and colour for a favourite or not.
    static char16_t starIcon(bool isFavourite);
    static QColor starColor(bool isFavourite);
    // A group's heading in a row of the list's pitch, at `cell`: the text sits at its foot.
    static void paintHeading(QPainter& painter, const QRectF& cell, const QString& text);

    // Paints the row's box at `box` in `look`, with the flag already rendered; the star is
    // left out where a button stands over it.
    void paint(QPainter& painter, const QRectF& box, const ServerListTileLook& look,
               const QPixmap& flag, GlowCache& glows, bool withStar = true) const;

    // The flag emoji drawn once into a pixmap of the flag's size.
    static QPixmap renderFlag(const QString& flag, qreal devicePixelRatio);

private:
    void paintGlow(QPainter& painter, const QRectF& box, const ServerListTileLook& look,
                   GlowCache& glows) const;
    void paintContent(QPainter& painter, const QRectF& content, const QPixmap& flag,
                      bool withStar) const;

    const VpnServer& _server;
    bool _isSelected;
    bool _isFavourite;
};
