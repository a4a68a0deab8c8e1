#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// Draws Material Icons glyphs: an icon is a code point (see icons.h) drawn at a size (the
// glyph's em box, in logical pixels) and colour. Outlined derives an outline look for glyphs
// the font has only filled: a band just inside the glyph's edge.
class IconPainter {
public:
    enum class Look { filled, outlined };

    // Centres the icon's size x size box on centre.
    static void paint(QPainter& painter, const QPointF& centre, char16_t codePoint, qreal size,
                      const QColor& color, Look look = Look::filled);
    // The same, with the box's top-left corner given.
    static void paintAt(QPainter& painter, const QPointF& topLeft, char16_t codePoint, qreal size,
                        const QColor& color, Look look = Look::filled);

    // The glyph's outline in a size x size box at the origin; empty when the font lacks it.
    static QPainterPath path(char16_t codePoint, qreal size, Look look = Look::filled);
};
