#pragma once

#include <optional>

#include <QColor>
#include <QPointF>
#include <QSizeF>

class GlowCache;
class QPainter;

// Paints the orb's glow, ring, inner ring and, while busy, the spinning arc, for an area of
// width w: centre (w/2, h/2), radius w/2 - 4. Angles run clockwise from the positive x axis.
class OrbRingPainter {
public:
    struct Style {
        qreal ringInset = 4;
        qreal glowStroke = 18;
        qreal glowSigma = 14;
        qreal ringStroke = 3;
        qreal innerRingGap = 14;
        qreal innerRingStroke = 1;
        qreal innerRingOpacity = 0.25;
        qreal arcStroke = 3;
        qreal arcSweep = 2 * 3.14159265358979323846 / 3;  // 120 degrees
    };

    OrbRingPainter(QColor ringColor, QColor glowColor, std::optional<qreal> rotation,
                   bool isConnected, qreal phase);

    static const Style& style();
    // How far the blurred glow reaches outside the area (paint room a widget keeps around it).
    static qreal glowReach(qreal width);
    static qreal radius(qreal width) { return width / 2 - style().ringInset; }

    // glows keeps the blurred glow per colour, opacity, size and pixel ratio.
    void paint(QPainter& painter, const QSizeF& size, GlowCache& glows,
               qreal devicePixelRatio) const;
    // The two halves of paint(): the blurred glow, then the rings and the arc over it.
    void paintGlow(QPainter& painter, const QSizeF& size, GlowCache& glows,
                   qreal devicePixelRatio) const;
    void paintRings(QPainter& painter, const QSizeF& size) const;
    // Whether a new painter must repaint over the old one's picture.
    bool shouldRepaint(const OrbRingPainter& old) const;

    const QColor& ringColor() const { return _ringColor; }
    const QColor& glowColor() const { return _glowColor; }
    const std::optional<qreal>& rotation() const { return _rotation; }
    bool isConnected() const { return _isConnected; }
    qreal phase() const { return _phase; }
    qreal glowOpacity() const;
    // The spinning arc alone (nothing without a rotation); paint() draws it last.
    void paintArc(QPainter& painter, const QPointF& centre, qreal radius) const;

private:
    QColor _ringColor;
    QColor _glowColor;
    std::optional<qreal> _rotation;
    bool _isConnected;
    qreal _phase;
};
