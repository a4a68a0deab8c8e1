/*
 * Measures and paints a server's load as text with a percent sign in a rounded, tinted box. The
 * load's band picks one colour when the badge is made, and text, fill and border all use it, the
 * last two at lower opacity. Painting calls the same measurement a layout would, so the box fits
 * its text.
 */
#include "app/widgets/home/servers/load_badge.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/servers/load_band.h"

namespace {

constexpr LoadBadge::Style kStyle;

TextStyle textStyle(const QColor& color) {
    return AppTheme::darkTheme().textTheme().labelSmall.withWeight(kStyle.weight).withColor(color);
}

}  // namespace

LoadBadge::LoadBadge(std::int64_t load, const AppColorsExtension& colors)
    : _load(load), _color(colorFor(load, colors)) {}

QColor LoadBadge::colorFor(std::int64_t load, const AppColorsExtension& colors) {
    switch (loadBandOf(load)) {
        case LoadBand::low:
            return colors.success;
        case LoadBand::medium:
            return colors.warning;
        case LoadBand::high:
            return colors.danger;
    }
    // Reached only by a value outside the enum.
    return colors.danger;
}

QString LoadBadge::text() const {
    // The number is shown as given, without clamping: 120 reads "120%" and falls in the high band.
    return QString::number(_load) + QLatin1Char('%');
}

QSizeF LoadBadge::size() const {
    const TextStyle style = textStyle(_color);
    return {styledTextWidth(text(), style) + 2 * kStyle.paddingX,
            style.lineHeight() + 2 * kStyle.paddingY};
}

void LoadBadge::paint(QPainter& painter, const QPointF& topLeft) const {
    const QRectF box(topLeft, size());
    QPainterPath shape;
    // Half a pixel inwards, so that the border, one wide and centred on the path, stays inside the
    // measured box.
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kStyle.radius, kStyle.radius);
    painter.fillPath(shape, withOpacity(_color, kStyle.fillOpacity));
    painter.strokePath(shape, QPen(withOpacity(_color, kStyle.borderOpacity), 1));
    drawStyledText(
        painter, box.adjusted(kStyle.paddingX, kStyle.paddingY, -kStyle.paddingX, -kStyle.paddingY),
        text(), textStyle(_color));
}
