/*
 * Paints a two-state box with an icon and a label, and lines it up with a text field by taking its
 * height and top offset from TextField and its border and radius from the theme's input
 * decoration. boxRect() is the common base: shape() rounds it for hit testing and the ripple's
 * clip, and paintEvent() stacks the layers in it, from the fill up to the focus ring.
 */
#include "app/ui/filter_chip.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_painter.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"

namespace {

TextStyle labelStyle() {
    return AppTheme::darkTheme().textTheme().labelLarge;
}

}  // namespace

const FilterChip::Style& FilterChip::style() {
    static const Style kStyle;
    return kStyle;
}

FilterChip::FilterChip(QString label, char16_t offIcon, char16_t onIcon, QColor onIconColor,
                       QWidget* parent)
    : Pressable(parent)
    , _label(std::move(label))
    , _offIcon(offIcon)
    , _onIcon(onIcon)
    , _onIconColor(onIconColor) {
    setCheckable(true);
    setAccessibleName(_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QSize FilterChip::sizeHint() const {
    // Padding counts on both sides: a label 50.5 pixels wide gives 32 + 20 + 8 + 50.5 = 110.5,
    // rounded up to 111.
    const qreal width = 2 * style().paddingX + style().iconSize + style().iconGap +
                        styledTextWidth(_label, labelStyle());
    return {static_cast<int>(std::ceil(width)), TextField::kTopBleed + TextField::kBoxHeight};
}

QRectF FilterChip::boxRect() const {
    return {0, static_cast<qreal>(TextField::kTopBleed), static_cast<qreal>(width()),
            static_cast<qreal>(TextField::kBoxHeight)};
}

QPainterPath FilterChip::shape() const {
    const qreal radius = AppTheme::darkTheme().inputDecorationTheme().radius;
    QPainterPath path;
    // The strip of kTopBleed above the box stays outside this path, so a press there is not a hit.
    path.addRoundedRect(boxRect(), radius, radius);
    return path;
}

void FilterChip::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::darkTheme();
    const InputDecorationTheme& input = theme.inputDecorationTheme();
    const QColor primary = theme.colorScheme().primary;
    const bool on = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal border = input.borderWidth;
    // The stroke is centred on its path, so half the border comes off each side to end it at the
    // edge of boxRect().
    const QRectF box = boxRect().adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(
        QPen(on ? withOpacity(primary, style().onBorderOpacity) : input.borderColor, border));
    painter.setBrush(on ? withOpacity(primary, style().onFillOpacity) : input.fillColor);
    painter.drawRoundedRect(box, input.radius, input.radius);
    if (hovered() && isEnabled()) {
        painter.fillPath(shape(), withOpacity(theme.colorScheme().onSurface, style().hoverOpacity));
    }
    // The ripple goes over the fill and the hover tint but under the icon and the label, so it
    // does not tint them.
    paintRipple(painter, withOpacity(theme.colorScheme().onSurface, style().rippleOpacity));

    const QRectF whole = boxRect();
    const qreal iconLeft = whole.left() + style().paddingX;
    IconPainter::paint(painter, QPointF(iconLeft + style().iconSize / 2, whole.center().y()),
                       on ? _onIcon : _offIcon, style().iconSize,
                       on ? _onIconColor : theme.colors().textMuted);
    const TextStyle label = labelStyle();
    const qreal textLeft = iconLeft + style().iconSize + style().iconGap;
    drawElided(painter,
               QRectF(textLeft, whole.center().y() - label.lineHeight() / 2,
                      whole.right() - textLeft, label.lineHeight()),
               _label, label);
    // The row leaves no room around the box, so the ring sits just inside its edge.
    const qreal room = FocusRing::kGap + FocusRing::kWidth;
    // The ring is drawn outside the rectangle it is given, so shrinking the box by 2 + 2 = 4 puts
    // the ring's outer edge on the box's edge. The radius shrinks by the same 4 to keep the
    // corners concentric; a theme radius below 4 would make it negative.
    FocusRing::paint(painter, focusVisible(), whole.adjusted(room, room, -room, -room),
                     input.radius - room);
}
