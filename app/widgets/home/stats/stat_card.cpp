/*
 * Paints a whole statistics card in one widget, stacking icon, value and label from the top down.
 * Size hints and painting share the same style numbers and text styles, so a change to one of
 * these moves both together. The height doesn't depend on the texts, which is why a new value
 * needs a repaint but no new layout.
 */
#include "app/widgets/home/stats/stat_card.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/ui/card_box.h"
#include "app/ui/icon_painter.h"
#include "app/ui/text_label.h"

namespace {

TextStyle valueStyle() {
    const StatCard::Style& style = StatCard::style();
    return AppTheme::darkTheme()
        .textTheme()
        .headlineMedium.withWeight(style.valueWeight)
        .withSize(style.valueSize);
}

TextStyle labelStyle() {
    return AppTheme::darkTheme().textTheme().bodySmall;
}

}  // namespace

const StatCard::Style& StatCard::style() {
    static const Style kStyle;
    return kStyle;
}

StatCard::StatCard(char16_t icon, QString label, QString value, QColor accentColor,
                   const AppColorsExtension& colors, QWidget* parent)
    : QWidget(parent)
    , _icon(icon)
    , _label(std::move(label))
    , _value(std::move(value))
    , _accentColor(std::move(accentColor))
    , _colors(colors) {
    // The corners outside the rounded box then show what lies behind the card.
    setAttribute(Qt::WA_TranslucentBackground);
    // The card widens with its layout but keeps the height from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The texts are painted rather than held in labels, so assistive tools can read them only from
    // here.
    setAccessibleName(_label);
    setAccessibleDescription(_value);
}

void StatCard::setValue(const QString& value) {
    if (value == _value) {
        return;
    }
    _value = value;
    setAccessibleDescription(_value);
    update();
}

QSize StatCard::sizeHint() const {
    // The fixed parts add up to 2 * 16 + 24 + 8 + 4 = 68. With line heights of 28 and 16, the card
    // would be 112 high.
    const qreal height = 2 * style().padding + style().iconSize + style().iconGap +
                         valueStyle().lineHeight() + style().labelGap + labelStyle().lineHeight();
    return {200, static_cast<int>(std::ceil(height))};
}

QSize StatCard::minimumSizeHint() const {
    // The narrowest card still fits the icon between its paddings: 32 + 24 = 56.
    return {static_cast<int>(2 * style().padding + style().iconSize), sizeHint().height()};
}

void StatCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardBox::paintBox(
        painter, rect(),
        {.fill = _colors.cardBackground, .border = _colors.cardBorder, .radius = style().radius});

    const QRectF content = QRectF(rect()).adjusted(style().padding, style().padding,
                                                   -style().padding, -style().padding);
    IconPainter::paintAt(painter, content.topLeft(), _icon, style().iconSize, _accentColor);
    const TextStyle value = valueStyle();
    // The value starts 16 + 24 + 8 = 48 below the card's top, and the label is placed from the
    // value's bottom edge.
    const QRectF valueRect(content.left(), content.top() + style().iconSize + style().iconGap,
                           content.width(), value.lineHeight());
    // A value too long for the card is shortened to the content width.
    drawElided(painter, valueRect, _value, value);
    const TextStyle label = labelStyle();
    drawStyledText(painter,
                   QRectF(content.left(), valueRect.bottom() + style().labelGap, content.width(),
                          label.lineHeight()),
                   _label, label);
}
