/*
 * Lays out and paints the orb's centre: a shield icon, a label below it and, if there is one, a
 * hint below that. The constructor takes texts and shield form from OrbLook, and the colour from
 * the caller. Measuring and painting use the same styles and gaps and add them up in the same
 * order, so a change to one must be made in the other or the block is no longer centred.
 */
#include "app/widgets/home/orb_inner.h"

#include <algorithm>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/orb_look.h"

OrbInner::OrbInner(VpnConnectionState connectionState, bool isConnected, bool isBusy, QColor color)
    : _color(color) {
    const AppTheme& theme = AppTheme::darkTheme();
    const OrbLook look =
        OrbLook::of(connectionState, isConnected, isBusy, theme.colorScheme(), theme.colors());
    // Only these three values of the look are kept; its colours, cursor and press action are not
    // used here.
    _filled = look.filledShield;
    _label = look.label;
    _hint = look.hint;
}

const OrbInner::Style& OrbInner::style() {
    static const Style value;
    return value;
}

// Unstyled texts take the default text style (body medium) and change what they name.
TextStyle OrbInner::labelStyle() const {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme()
        .bodyMedium.withSize(style().labelSize)
        .withWeight(style().labelWeight)
        .withLetterSpacing(style().labelSpacing)
        .withColor(theme.colorScheme().onSurface);
}

TextStyle OrbInner::hintStyle() const {
    return AppTheme::darkTheme()
        .textTheme()
        .bodyMedium.withSize(style().hintSize)
        .withColor(withOpacity(_color, style().hintOpacity));
}

QSizeF OrbInner::size() const {
    const Style& s = style();
    // As wide as the widest part, and never narrower than the icon.
    qreal width = std::max(s.iconSize, styledTextWidth(_label, labelStyle()));
    qreal height = s.iconSize + s.iconGap + labelStyle().lineHeight();
    // Without a hint its gap is dropped too, so the shorter block still sits in the middle.
    if (!_hint.isEmpty()) {
        width = std::max(width, styledTextWidth(_hint, hintStyle()));
        height += s.hintGap + hintStyle().lineHeight();
    }
    return QSizeF(width, height);
}

void OrbInner::paint(QPainter& painter, const QPointF& centre) const {
    const Style& s = style();
    const QSizeF box = size();
    // Moves down as each part is painted and marks the upper edge of the next one.
    qreal top = centre.y() - box.height() / 2;
    // The icon is placed by its centre, hence the half icon size, while the texts below are placed
    // by rectangles.
    IconPainter::paint(painter, QPointF(centre.x(), top + s.iconSize / 2), Icons::shield,
                       s.iconSize, _color,
                       _filled ? IconPainter::Look::filled : IconPainter::Look::outlined);
    top += s.iconSize + s.iconGap;
    const TextStyle label = labelStyle();
    // The rectangle has the full block width, so centring the text in it lines it up with the
    // icon.
    drawStyledText(painter,
                   QRectF(centre.x() - box.width() / 2, top, box.width(), label.lineHeight()),
                   _label, label, Qt::AlignHCenter);
    if (_hint.isEmpty()) {
        return;
    }
    top += label.lineHeight() + s.hintGap;
    const TextStyle hint = hintStyle();
    drawStyledText(painter,
                   QRectF(centre.x() - box.width() / 2, top, box.width(), hint.lineHeight()), _hint,
                   hint, Qt::AlignHCenter);
}
