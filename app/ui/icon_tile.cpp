/*
 * Fills a rounded rectangle with the tint and can centre an icon over it; the corners come out
 * smooth only if the caller's painter has antialiasing on.
 */
#include "app/ui/icon_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/icon_painter.h"

void IconTile::paint(QPainter& painter, const QRectF& tile) const {
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    painter.fillPath(shape, tint);
}

void IconTile::paint(QPainter& painter, const QRectF& tile, char16_t icon, qreal size,
                     const QColor& color) const {
    paint(painter, tile);
    IconPainter::paint(painter, tile.center(), icon, size, color);
}
