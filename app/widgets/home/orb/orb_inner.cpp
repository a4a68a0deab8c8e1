/*
 * Prepares and draws the stack in the middle of the orb: shield, label and an optional hint. The
 * constructor fixes the texts, styles and total size, and paint() then only places the rows from
 * that size. measure() and paint() add up the same heights and gaps, so a change to one must be
 * made in the other, or the stack is no longer centred.
 */
#include "app/widgets/home/orb/orb_inner.h"

#include <algorithm>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/orb/orb_look.h"

namespace {

// Unstyled texts take the default text style (body medium) and change what they name.
TextStyle labelStyleOf() {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme()
        .bodyMedium.withSize(OrbInner::style().labelSize)
        .withWeight(OrbInner::style().labelWeight)
        .withLetterSpacing(OrbInner::style().labelSpacing)
        .withColor(theme.colorScheme().onSurface);
}

// The hint takes the caller's colour, faded, while the label stays in the theme's onSurface colour
// whatever the state.
TextStyle hintStyleOf(const QColor& color) {
    return AppTheme::darkTheme()
        .textTheme()
        .bodyMedium.withSize(OrbInner::style().hintSize)
        .withColor(withOpacity(color, OrbInner::style().hintOpacity));
}

OrbLook darkLook(VpnConnectionState connectionState, bool isConnected, bool isBusy) {
    const AppTheme& theme = AppTheme::darkTheme();
    return OrbLook::of(connectionState, isConnected, isBusy, theme.colorScheme(), theme.colors());
}

}  // namespace

OrbInner::OrbInner(VpnConnectionState connectionState, bool isConnected, bool isBusy, QColor color)
    : OrbInner(darkLook(connectionState, isConnected, isBusy), color) {}

// _size must stay the last member declared: members are initialised in declaration order, and
// measure() reads the texts and styles set before it.
OrbInner::OrbInner(const OrbLook& look, QColor color)
    : _color(color)
    , _filled(look.filledShield)
    , _label(look.label)
    , _hint(look.hint)
    , _labelStyle(labelStyleOf())
    , _hintStyle(hintStyleOf(color))
    , _size(measure()) {}

const OrbInner::Style& OrbInner::style() {
    static const Style value;
    return value;
}

// The widest row gives the width and the rows with their gaps the height. With line heights of 16
// for the label and 14 for the hint, that is 56 + 8 + 16 = 80, or 96 with the hint's 2 + 14. An
// empty hint adds neither its line nor its gap.
QSizeF OrbInner::measure() const {
    const Style& s = style();
    qreal width = std::max(s.iconSize, styledTextWidth(_label, _labelStyle));
    qreal height = s.iconSize + s.iconGap + _labelStyle.lineHeight();
    if (!_hint.isEmpty()) {
        width = std::max(width, styledTextWidth(_hint, _hintStyle));
        height += s.hintGap + _hintStyle.lineHeight();
    }
    return QSizeF(width, height);
}

void OrbInner::paint(QPainter& painter, const QPointF& centre) const {
    const Style& s = style();
    // top is the upper edge of the next row. For a height of 96 it starts 48 above the centre; the
    // label then begins 64 further down and the hint 82, ending at 96.
    qreal top = centre.y() - _size.height() / 2;
    IconPainter::paint(painter, QPointF(centre.x(), top + s.iconSize / 2), Icons::shield,
                       s.iconSize, _color,
                       _filled ? IconPainter::Look::filled : IconPainter::Look::outlined);
    top += s.iconSize + s.iconGap;
    drawStyledText(
        painter,
        QRectF(centre.x() - _size.width() / 2, top, _size.width(), _labelStyle.lineHeight()),
        _label, _labelStyle, Qt::AlignHCenter);
    if (_hint.isEmpty()) {
        return;
    }
    top += _labelStyle.lineHeight() + s.hintGap;
    drawStyledText(
        painter,
        QRectF(centre.x() - _size.width() / 2, top, _size.width(), _hintStyle.lineHeight()), _hint,
        _hintStyle, Qt::AlignHCenter);
}
