/*
 * Paints a card for one server by hand, without child widgets: the box, the icon tile at the left,
 * the address at the right, then the name and country in the width left between them. setServer
 * stores the data and paintEvent reads it; until the first call only the empty box is drawn.
 * sizeHint and paintEvent take their measures from the same style and theme, so that the fixed
 * height fits what is painted.
 */
#include "app/widgets/home/dashboard/current_server_card.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/card_box.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"

namespace {

TextStyle addressStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme()
        .labelMedium.withWeight(CurrentServerCard::style().addressWeight)
        .withColor(theme.colorScheme().secondary);
}

// The icon with its padding on both sides: 24 + 2 * 8 = 40.
qreal tileSide() {
    return CurrentServerCard::style().iconSize + 2 * CurrentServerCard::style().tilePadding;
}

}  // namespace

const CurrentServerCard::Style& CurrentServerCard::style() {
    static const Style kStyle;
    return kStyle;
}

CurrentServerCard::CurrentServerCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Equal data returns early and causes no repaint. The texts are painted and not held by child
// labels, so the accessible name and description have to be kept in step here; a missing address
// gives an empty description.
void CurrentServerCard::setServer(const VpnServer& server,
                                  const std::optional<std::string>& vpnIp) {
    if (_server == server && _vpnIp == vpnIp) {
        return;
    }
    _server = server;
    _vpnIp = vpnIp;
    setAccessibleName(QString::fromStdString(server.name() + ", " + server.country()));
    setAccessibleDescription(QString::fromStdString(vpnIp.value_or("")));
    update();
}

QSize CurrentServerCard::sizeHint() const {
    const TextTheme& text = AppTheme::darkTheme().textTheme();
    const qreal column = text.titleSmall.lineHeight() + text.bodySmall.lineHeight();
    // The taller of tile and text column sets the height, rounded up so that a fractional line
    // height is not cut. With a tile of 40 and shorter text it is 2 * 16 + 40 = 72. The 400 is
    // only a preferred width, as the horizontal policy is expanding.
    return {400, static_cast<int>(std::ceil(2 * style().padding + std::max(tileSide(), column)))};
}

void CurrentServerCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::darkTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardBox::paintBox(painter, rect(),
                      {.fill = theme.colors().cardBackground,
                       .border = theme.colors().cardBorder,
                       .radius = style().radius});
    if (!_server) {
        return;
    }
    const QRectF content = QRectF(rect()).adjusted(style().padding, style().padding,
                                                   -style().padding, -style().padding);
    const QRectF tile(content.left(), content.center().y() - tileSide() / 2, tileSide(),
                      tileSide());
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, style().tileRadius, style().tileRadius);
    painter.fillPath(tileShape, withOpacity(theme.colorScheme().primary, style().tileOpacity));
    IconPainter::paint(painter, tile.center(), Icons::dns, style().iconSize,
                       theme.colorScheme().secondary);

    // The edge that name and country may reach. The address is measured and drawn at its full
    // width first and then takes that width off, so a long address shortens the name and not
    // itself.
    qreal right = content.right();
    if (_vpnIp) {
        const TextStyle address = addressStyle();
        const QString text = QString::fromStdString(*_vpnIp);
        const qreal width = styledTextWidth(text, address);
        drawStyledText(painter,
                       QRectF(right - width, content.center().y() - address.lineHeight() / 2, width,
                              address.lineHeight()),
                       text, address);
        right -= width;
    }
    const TextTheme& text = theme.textTheme();
    const qreal left = tile.right() + style().gap;
    // A narrow card can put the right edge before the left one: left at 16 + 40 + 16 = 72 and
    // right at 60 give 0 here, not -12.
    const qreal width = std::max<qreal>(0, right - left);
    const qreal top =
        content.center().y() - (text.titleSmall.lineHeight() + text.bodySmall.lineHeight()) / 2;
    drawElided(painter, QRectF(left, top, width, text.titleSmall.lineHeight()),
               QString::fromStdString(_server->name()), text.titleSmall);
    drawElided(painter,
               QRectF(left, top + text.titleSmall.lineHeight(), width, text.bodySmall.lineHeight()),
               QString::fromStdString(_server->country()), text.bodySmall);
}
