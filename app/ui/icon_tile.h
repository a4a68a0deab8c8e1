#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The kit's tinted tile: a rounded square in a see-through tint behind an icon or a flag, as
// the info cards, the server card, the server rows and the feature bullets draw it.
struct IconTile {
    QColor tint;
    qreal radius = 8;

    // The tile alone, for content drawn by the caller.
    void paint(QPainter& painter, const QRectF& tile) const;
    // The tile with an icon of size in colour at its centre.
    void paint(QPainter& painter, const QRectF& tile, char16_t icon, qreal size,
               const QColor& color) const;
};
