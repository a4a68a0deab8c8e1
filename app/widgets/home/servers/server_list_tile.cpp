/*
 * Paints one server row from back to front: the glow, the filled and bordered box, then its
 * content. Measurements come from one shared style and the dark theme's text styles, so height()
 * and starCentre() agree with what is painted; the list relies on both for hit tests and for
 * placing its star button. Content is laid out from both edges, the flag from the left and the
 * star, check mark and load badge from the right, and the text gets the width between. The look,
 * flag pixmap and glow cache come from the caller.
 */
#include "app/widgets/home/servers/server_list_tile.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/glow_cache.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icon_tile.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/servers/load_badge.h"

namespace {

// The flag letters become a picture only in a font with flag glyphs; without this family Qt
// substitutes another.
constexpr const char* kEmojiFamily = "Noto Color Emoji";

// Measured by height() as well as drawn by paintContent(), so a change here also changes the row
// height.
TextStyle nameStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme().titleSmall.withWeight(ServerListTile::style().nameWeight);
}

TextStyle headingStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme().labelLarge.withColor(theme.colors().textMuted);
}

TextStyle countryStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme().labelSmall.withColor(theme.colors().textMuted);
}

}  // namespace

const ServerListTile::Style& ServerListTile::style() {
    static const Style kStyle;
    return kStyle;
}

ServerListTile::ServerListTile(const VpnServer& server, bool isSelected, bool isFavourite)
    : _server(server), _isSelected(isSelected), _isFavourite(isFavourite) {}

// Has to match the star drawn in paintContent, whose content edge is the box edge less paddingX.
// With a right edge of 400, padding 16 and star 20, x is 400 - 16 - 10 = 374.
QPointF ServerListTile::starCentre(const QRectF& box) {
    return {box.right() - style().paddingX - style().starSize / 2, box.center().y()};
}

char16_t ServerListTile::starIcon(bool isFavourite) {
    return isFavourite ? Icons::star : Icons::starBorder;
}

QColor ServerListTile::starColor(bool isFavourite) {
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    return isFavourite ? colors.warning : colors.textMuted;
}

// Measured up from the cell's bottom: a heading's cell is as tall as a server's, and this puts the
// text next to the group below it.
void ServerListTile::paintHeading(QPainter& painter, const QRectF& cell, const QString& text) {
    const TextStyle heading = headingStyle();
    const qreal bottom = cell.bottom() - style().rowGap - style().headingGap;
    drawElided(
        painter,
        QRectF(cell.left(), bottom - heading.lineHeight(), cell.width(), heading.lineHeight()),
        text, heading);
}

// The tallest of flag, text and check mark sets the height. Padding 12 with parts of 40, 34 and 20
// would give 24 + 40 = 64.
qreal ServerListTile::height() {
    const qreal text = nameStyle().lineHeight() + style().nameGap + countryStyle().lineHeight();
    return 2 * style().paddingY + std::max({style().flagTile, text, style().checkSize});
}

QPixmap ServerListTile::renderFlag(const QString& flag, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels, rounded up: a tile of 25 at ratio 1.5 needs 38. With
    // the ratio set before the painter starts, the drawing below uses logical units.
    const int side = static_cast<int>(std::ceil(style().flagTile * devicePixelRatio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    QFont font(QString::fromLatin1(kEmojiFamily));
    font.setPixelSize(static_cast<int>(style().flagSize));
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, style().flagTile, style().flagTile), Qt::AlignCenter, flag);
    return pixmap;
}

void ServerListTile::paint(QPainter& painter, const QRectF& box, const ServerListTileLook& look,
                           const QPixmap& flag, GlowCache& glows, bool withStar) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Goes first, so that the box covers the middle of the glow.
    paintGlow(painter, box, look, glows);
    // A stroke is centred on its path, so half its width would fall outside the box; a border of 2
    // moves the path in by 1.
    const qreal inset = look.borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), style().radius,
                         style().radius);
    painter.fillPath(shape, look.fill);
    painter.strokePath(shape, QPen(look.border, look.borderWidth));
    paintContent(
        painter,
        box.adjusted(style().paddingX, style().paddingY, -style().paddingX, -style().paddingY),
        flag, withStar);
    painter.restore();
}

void ServerListTile::paintGlow(QPainter& painter, const QRectF& box, const ServerListTileLook& look,
                               GlowCache& glows) const {
    const QColor full = withOpacity(AppTheme::darkTheme().colorScheme().primary,
                                    ServerListTileLook::kSelectedGlowOpacity);
    // Skips invisible glows and also guards the division by full.alphaF() below.
    if (look.glow.alpha() == 0 || full.alpha() == 0) {
        return;
    }
    // Rendered once at full strength; a fading glow is the same pixmap painted fainter.
    const GlowCache::Shadow shadow = glows.roundedRectShadow(
        QRectF(QPointF(0, 0), box.size()), style().radius, full, style().glowBlur, QPointF(0, 0),
        style().glowSpread, painter.device()->devicePixelRatioF());
    painter.save();
    // Scales by the share of full strength: a look at 0.15 against a full 0.30 is painted at
    // opacity 0.5. Rounding or a stronger look cannot push it past 1.
    painter.setOpacity(std::min<qreal>(1.0, look.glow.alphaF() / full.alphaF()));
    // The shadow was made for a box at the origin, so its topLeft is an offset from the real box's
    // corner and boxes of equal size can share it.
    painter.drawPixmap(box.topLeft() + shadow.topLeft, shadow.pixmap);
    painter.restore();
}

void ServerListTile::paintContent(QPainter& painter, const QRectF& content, const QPixmap& flag,
                                  bool withStar) const {
    const AppTheme& theme = AppTheme::darkTheme();
    const QColor primary = theme.colorScheme().primary;

    const QRectF tile(content.left(), content.center().y() - style().flagTile / 2, style().flagTile,
                      style().flagTile);
    IconTile{withOpacity(primary, style().flagTileOpacity), style().flagTileRadius}.paint(painter,
                                                                                          tile);
    painter.drawPixmap(tile.topLeft(), flag);

    if (withStar) {
        IconPainter::paint(painter,
                           QPointF(content.right() - style().starSize / 2, content.center().y()),
                           starIcon(_isFavourite), style().starSize, starColor(_isFavourite));
    }
    // The star's room is kept even when withStar is false, so the row under the real button lays
    // out like the others. From here on, right is the edge still free: a content edge of 400, star
    // 20 and gap 8 leave 372.
    qreal right = content.right() - style().starSize - style().starGap;
    if (_isSelected) {
        IconPainter::paint(painter, QPointF(right - style().checkSize / 2, content.center().y()),
                           Icons::checkCircle, style().checkSize, theme.colorScheme().secondary);
        // Only a selected row gives up this room, so its badge and text end further left.
        right -= style().checkSize + style().checkGap;
    }
    const LoadBadge badge(_server.load(), theme.colors());
    const QSizeF badgeSize = badge.size();
    badge.paint(painter,
                QPointF(right - badgeSize.width(), content.center().y() - badgeSize.height() / 2));
    right -= badgeSize.width();

    const TextStyle name = nameStyle();
    const TextStyle country = countryStyle();
    const qreal left = tile.right() + style().gap;
    const qreal textHeight = name.lineHeight() + style().nameGap + country.lineHeight();
    // Centres the two lines and their gap as one block beside the flag.
    const qreal top = content.center().y() - textHeight / 2;
    // A very narrow row could make this negative, so it stops at 0.
    const qreal width = std::max<qreal>(0, right - left);
    drawElided(painter, QRectF(left, top, width, name.lineHeight()),
               QString::fromStdString(_server.name()), name);
    drawElided(painter,
               QRectF(left, top + name.lineHeight() + style().nameGap, width, country.lineHeight()),
               QString::fromStdString(_server.country()), country);
}
