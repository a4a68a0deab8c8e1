/*
 * Sizes and paints one dashboard card in either of two layouts, chosen for good at construction.
 * The measurements come from one shared Style and the line heights of the text styles built here.
 * valueRect() is the anchor of painting: the label is placed upwards from it and the caption
 * directly below it. sizeHint() adds up the same parts, so a change to the spacing in one has to
 * be made in the other as well.
 */
#include "app/widgets/home/dashboard/info_card.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/card_box.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icon_tile.h"
#include "app/ui/text_label.h"

namespace {

// A reference to the static inside style(), which is built on the first call, so it is ready when
// this line runs at start-up.
const InfoCard::Style& kStyle = InfoCard::style();

TextStyle valueStyle(bool compact) {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme()
        .bodyMedium.withSize(compact ? kStyle.compactValueSize : kStyle.valueSize)
        .withWeight(kStyle.valueWeight)
        .withColor(theme.colorScheme().onSurface);
}

TextStyle captionStyle(bool compact) {
    const AppTheme& theme = AppTheme::darkTheme();
    // The compact card's caption keeps the body size.
    const TextStyle base = theme.textTheme().bodyMedium;
    return (compact ? base : base.withSize(kStyle.captionSize)).withColor(theme.colors().textMuted);
}

}  // namespace

const InfoCard::Style& InfoCard::style() {
    static const Style style;
    return style;
}

// Only colour, size and spacing are the label's own; the rest is the default text style, as
// for the orb's texts.
TextStyle InfoCard::labelStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme()
        .bodyMedium.withSize(kStyle.labelSize)
        .withLetterSpacing(kStyle.labelLetterSpacing)
        .withColor(theme.colors().textMuted);
}

InfoCard::InfoCard(Content content, bool compact, QWidget* parent)
    : QWidget(parent), _content(std::move(content)), _compact(compact) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A card without a label, such as the download card, is announced by its caption instead, so
    // that its value still has a name.
    setAccessibleName(_content.label.isEmpty() ? _content.caption : _content.label);
    setAccessibleDescription(_content.value);
}

void InfoCard::setContent(const Content& content) {
    // Equal content ends here, so an owner can pass the full state on every change and only cards
    // that differ repaint.
    if (content == _content) {
        return;
    }
    _content = content;
    // The DNS card's label tells whether the servers are the user's own.
    setAccessibleName(_content.label.isEmpty() ? _content.caption : _content.label);
    setAccessibleDescription(_content.value);
    update();
}

QSize InfoCard::sizeHint() const {
    // The height depends on the layout and on whether there is a label, never on how long the
    // texts are.
    qreal content = 0;
    if (_compact) {
        content = kStyle.iconSize + kStyle.compactGap + valueStyle(true).lineHeight() +
                  captionStyle(true).lineHeight();
    } else {
        qreal column = valueStyle(false).lineHeight() + captionStyle(false).lineHeight();
        if (!_content.label.isEmpty()) {
            column += labelStyle().lineHeight() + kStyle.labelGap;
        }
        // The tile sets the least height: 38 plus 14 of padding above and below gives 66, even
        // when the text lines need less.
        content = std::max(kStyle.tile, column);
    }
    // Rounded up, as line heights can be fractions and rounding down would take space from the
    // last line.
    return {kStyle.preferredWidth, static_cast<int>(std::ceil(content + 2 * kStyle.paddingY))};
}

QSize InfoCard::minimumSizeHint() const {
    // Room for the tile and its side padding, 2 * 16 + 38 = 70; the text may shrink away but the
    // height stays.
    return {static_cast<int>(2 * kStyle.paddingX + kStyle.tile), sizeHint().height()};
}

QRectF InfoCard::valueRect() const {
    const QRectF content = QRectF(rect()).adjusted(kStyle.paddingX, kStyle.paddingY,
                                                   -kStyle.paddingX, -kStyle.paddingY);
    if (_compact) {
        return {content.left(), content.top() + kStyle.iconSize + kStyle.compactGap,
                content.width(), valueStyle(true).lineHeight()};
    }
    qreal column = valueStyle(false).lineHeight() + captionStyle(false).lineHeight();
    if (!_content.label.isEmpty()) {
        column += labelStyle().lineHeight() + kStyle.labelGap;
    }
    // The text starts at 16 + 38 + 12 = 66, so a card 280 wide leaves 280 - 16 - 66 = 198 for it.
    const qreal left = content.left() + kStyle.tile + kStyle.gap;
    // The whole text column is centred, not the value alone. If the label took 14, the value 20
    // and the caption 15, the column with its gap of 2 would be 51 high: it starts 25.5 above the
    // centre, and the value 16 lower, at 9.5 above.
    qreal top = content.center().y() - column / 2;
    if (!_content.label.isEmpty()) {
        top += labelStyle().lineHeight() + kStyle.labelGap;
    }
    return {left, top, content.right() - left, valueStyle(false).lineHeight()};
}

void InfoCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::darkTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardBox::paintBox(painter, rect(), CardBox::themeCard(kStyle.radius));

    const QRectF content = QRectF(rect()).adjusted(kStyle.paddingX, kStyle.paddingY,
                                                   -kStyle.paddingX, -kStyle.paddingY);
    const QColor iconColor = theme.colorScheme().secondary;
    const QRectF value = valueRect();
    const TextStyle caption = captionStyle(_compact);
    if (_compact) {
        IconPainter::paintAt(painter, content.topLeft(), _content.icon, kStyle.iconSize, iconColor);
    } else {
        const QRectF tile(content.left(), content.center().y() - kStyle.tile / 2, kStyle.tile,
                          kStyle.tile);
        const IconTile look{withOpacity(theme.colorScheme().primary, kStyle.tileOpacity),
                            kStyle.tileRadius};
        look.paint(painter, tile, _content.icon, kStyle.iconSize, iconColor);
        if (!_content.label.isEmpty()) {
            const TextStyle label = labelStyle();
            // Steps back up by the same gap and label height that valueRect() added, which puts
            // the label at the top of the centred column.
            drawStyledText(painter,
                           QRectF(value.left(), value.top() - kStyle.labelGap - label.lineHeight(),
                                  value.width(), label.lineHeight()),
                           _content.label, label);
        }
    }
    // Only the value is cut to the width, since server names and addresses vary in length; label
    // and caption are drawn whole.
    drawElided(painter, value, _content.value, valueStyle(_compact));
    drawStyledText(painter,
                   QRectF(value.left(), value.bottom(), value.width(), caption.lineHeight()),
                   _content.caption, caption);
}
