/*
 * Paints a round button in layers: hover circle, ripple, icon, then focus ring, with the circle
 * and the ripple tinted from the icon's own colour. The highlight is smaller than the widget,
 * which leaves room for the ring inside the fixed square.
 */
#include "app/ui/icon_button.h"

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_painter.h"

namespace {

constexpr qreal kHighlightDiameter = 40;
constexpr qreal kHoverOpacity = 0.08;
constexpr qreal kRippleOpacity = 0.12;

}  // namespace

IconButton::IconButton(char16_t icon, const QString& accessibleName, QWidget* parent)
    : Pressable(parent), _icon(icon), _color(AppTheme::darkTheme().colorScheme().onSurfaceVariant) {
    setFixedSize(kSide, kSide);
    setAccessibleName(accessibleName);
}

void IconButton::setIcon(char16_t icon) {
    if (icon != _icon) {
        _icon = icon;
        update();
    }
}

void IconButton::setColor(const QColor& color) {
    if (color != _color) {
        _color = color;
        update();
    }
}

QPainterPath IconButton::shape() const {
    QPainterPath path;
    // Taken from a QRectF because QRect's integer centre of a 48-pixel square is 23, not 24.
    const QPointF centre = QRectF(rect()).center();
    path.addEllipse(centre, kHighlightDiameter / 2, kHighlightDiameter / 2);
    return path;
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (hovered() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(_color, kHoverOpacity));
        painter.drawPath(shape());
    }
    paintRipple(painter, withOpacity(_color, kRippleOpacity));
    IconPainter::paint(painter, centre, _icon, kIconSize, _color);
    // The ring reaches 4 pixels past the radius of 20, to 24, which is exactly the distance from
    // the centre to the widget's edge.
    const qreal radius = kHighlightDiameter / 2;
    FocusRing::paint(painter, focusVisible(),
                     QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                     radius);
}
