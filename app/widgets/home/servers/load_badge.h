/*
 * Declares a value that is not a widget: its owner asks for the size, chooses a position and
 * paints it with its own painter.
 */
#pragma once

#include <cstdint>

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

class AppColorsExtension;
class QPainter;

// A server's load as a small coloured tag, "42%": green below 40, amber to 74, red above.
class LoadBadge {
public:
    struct Style {
        // Space between text and box edge, added on both sides.
        qreal paddingX = 10;
        qreal paddingY = 4;
        qreal radius = 8;
        qreal fillOpacity = 0.12;
        qreal borderOpacity = 0.35;
        int weight = 600;
    };

    // The colours are read during construction and not kept, so a badge does not follow a later
    // change to them.
    LoadBadge(std::int64_t load, const AppColorsExtension& colors);

    static QColor colorFor(std::int64_t load, const AppColorsExtension& colors);

    const QColor& color() const { return _color; }
    QString text() const;
    QSizeF size() const;
    void paint(QPainter& painter, const QPointF& topLeft) const;

private:
    std::int64_t _load;
    QColor _color;
};
