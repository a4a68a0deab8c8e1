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
                           QWidget* parent)
    : Pressable(parent), _kind(kind), _label(std::move(label)), _color(color), _icon(icon) {
    setAccessibleName(_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActionButton::setLabel(const QString& label) {
    if (label == _label) {
        return;
    }
    _label = label;
    setAccessibleName(_label);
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
        width += style().filledIconPaddingX + style().iconSize + style().iconGap +
                 style().filledPaddingX;
    } else {
        width += 2 * style().filledPaddingX;
    }
    return {static_cast<int>(std::ceil(width)) + 2 * kRingRoom,
            static_cast<int>(style().height) + 2 * kRingRoom};
}

QRectF ActionButton::capsuleRect() const {
    return QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
}

QPainterPath ActionButton::shape() const {
    QPainterPath path;
    const QRectF capsule = capsuleRect();
    const qreal radius = capsule.height() / 2;
    path.addRoundedRect(capsule, radius, radius);
    return path;
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = foreground();
    if (_kind == Kind::filled) {
        painter.fillPath(shape(), _color);
    }
    if (hovered() && isEnabled()) {
        painter.fillPath(shape(), withOpacity(ink, style().hoverOpacity));
    }
    paintRipple(painter, withOpacity(ink, style().pressOpacity));

    const QRectF capsule = capsuleRect();
    qreal left =
        capsule.left() + (_kind == Kind::text ? style().textPaddingX : style().filledPaddingX);
    if (_kind == Kind::filled && _icon) {
        left = capsule.left() + style().filledIconPaddingX;
        IconPainter::paint(painter, QPointF(left + style().iconSize / 2, capsule.center().y()),
                           *_icon, style().iconSize, ink);
        left += style().iconSize + style().iconGap;
    }
    drawStyledText(painter, QRectF(left, capsule.top(), capsule.right() - left, capsule.height()),
                   _label, labelStyle(ink));
    FocusRing::paint(painter, focusVisible(), capsule, capsule.height() / 2);
}
