/*
 * Sizes and paints a capsule-shaped button whose kind decides what its one stored colour means:
 * ink for a text button, fill for a filled one. The size hint and the paint handler add up the
 * same paddings separately, so a change to the layout has to be made in both. The hover state and
 * the ripple come from the base class, which is also handed the callback.
 */
#include "app/ui/action_button.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_painter.h"
#include "app/ui/text_label.h"

namespace {

TextStyle labelStyle(const QColor& color) {
    return AppTheme::darkTheme().textTheme().labelLarge.withColor(color);
}

}  // namespace

const ActionButton::Style& ActionButton::style() {
    static const Style kStyle;
    return kStyle;
}

ActionButton::ActionButton(Kind kind, QString label, QColor color, std::optional<char16_t> icon,
                           std::function<void()> onPressed, QWidget* parent)
    : Pressable(parent), _kind(kind), _label(std::move(label)), _color(color), _icon(icon) {
    setOnPressed(std::move(onPressed));
    // The label parameter has been moved from by now, so the name is read from the member.
    setAccessibleName(_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActionButton::setLabel(const QString& label) {
    if (label == _label) {
        return;
    }
    _label = label;
    setAccessibleName(_label);
    // The width depends on the label, so the layout has to ask for the size hint again; a colour
    // change only repaints.
    updateGeometry();
    update();
}

void ActionButton::setColor(const QColor& color) {
    if (color != _color) {
        _color = color;
        update();
    }
}

QColor ActionButton::foreground() const {
    return _kind == Kind::filled ? AppTheme::darkTheme().colorScheme().onPrimary : _color;
}

QSize ActionButton::sizeHint() const {
    const qreal text = styledTextWidth(_label, labelStyle(foreground()));
    qreal width = text;
    if (_kind == Kind::text) {
        width += 2 * style().textPaddingX;
    } else if (_icon) {
        // An icon brings the extra width to 16 + 18 + 8 + 24 = 66, against 48 without one. An icon
        // given to a text button is ignored here and in painting.
        width += style().filledIconPaddingX + style().iconSize + style().iconGap +
                 style().filledPaddingX;
    } else {
        width += 2 * style().filledPaddingX;
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(style().height)};
}

QPainterPath ActionButton::shape() const {
    QPainterPath path;
    const qreal radius = height() / 2.0;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    return path;
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = foreground();
    if (_kind == Kind::filled) {
        painter.fillPath(shape(), _color);
    }
    if (hovered() && isActive()) {
        painter.fillPath(shape(), withOpacity(ink, style().hoverOpacity));
    }
    paintRipple(painter, withOpacity(ink, style().pressOpacity));

    qreal left = _kind == Kind::text ? style().textPaddingX : style().filledPaddingX;
    if (_kind == Kind::filled && _icon) {
        left = style().filledIconPaddingX;
        // The icon is placed by its centre, at 16 + 9 = 25; the label then starts at 16 + 18 + 8 =
        // 42.
        IconPainter::paint(painter, QPointF(left + style().iconSize / 2, height() / 2.0), *_icon,
                           style().iconSize, ink);
        left += style().iconSize + style().iconGap;
    }
    drawStyledText(painter, QRectF(left, 0, width() - left, height()), _label, labelStyle(ink));
    FocusRing::paint(painter, focusVisible(), QRectF(rect()), height() / 2.0);
}
