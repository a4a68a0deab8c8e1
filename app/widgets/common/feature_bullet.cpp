/*
 * Paints an icon tile and a text side by side, sized to fit them. sizeHint and paintEvent build on
 * the same boxSide, gap and bulletText, so a change to one of these moves the measured and the
 * drawn content together.
 */
#include "app/widgets/common/feature_bullet.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icon_tile.h"
#include "app/ui/text_label.h"

namespace {

TextStyle bulletText(const QColor& color, int weight) {
    return AppTheme::darkTheme().textTheme().bodyMedium.withWeight(weight).withColor(color);
}

}  // namespace

FeatureBullet::FeatureBullet(char16_t icon, const QString& text, const AppColorsExtension& colors,
                             const ColorScheme& scheme, QWidget* parent)
    : QWidget(parent)
    , _icon(icon)
    , _text(text)
    , _textColor(colors.textMuted)
    , _iconColor(scheme.secondary) {
    // Set in the body because _style is declared after _boxColor and is not yet constructed when
    // the initialiser list reaches that member.
    _boxColor = withOpacity(scheme.primary, _style.boxOpacity);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

qreal FeatureBullet::boxSide() const {
    // 20 for the icon and 8 on either side give 36.
    return _style.iconSize + 2 * _style.boxPadding;
}

QSize FeatureBullet::sizeHint() const {
    const TextStyle text = bulletText(_textColor, _style.textWeight);
    const qreal width = boxSide() + _style.gap + styledTextWidth(_text, text);
    // A text 100 wide needs 36 + 12 + 100 = 148; the height is that of the taller of box and line.
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(std::max(boxSide(), text.lineHeight()))));
}

void FeatureBullet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = boxSide();
    const QRectF box(0, (height() - side) / 2, side, side);
    IconTile{_boxColor, _style.boxRadius}.paint(painter, box, _icon, _style.iconSize, _iconColor);
    const TextStyle text = bulletText(_textColor, _style.textWeight);
    // The text starts at 48, after box and gap, and is centred vertically on its own, so it lines
    // up with the box whichever is taller.
    drawStyledText(painter,
                   QRectF(side + _style.gap, (height() - text.lineHeight()) / 2,
                          width() - side - _style.gap, text.lineHeight()),
                   _text, text);
}
