#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// The keyboard focus ring: a 2-pixel ring just outside a control's shape, in the scheme's
// secondary colour so that it shows on violet and dark surfaces alike. Buttons take focus by
// Tab only (Qt::TabFocus), so a ring on them always means keyboard focus.
struct FocusRing {
    static constexpr qreal kWidth = 2;
    static constexpr qreal kGap = 2;  // between the shape and the ring

    static QColor color();
    // Whether widget has focus and should show the ring.
    static bool shows(const QWidget& widget);
    // Paints the ring around shape (corner radius radius) when shows(widget).
    static void paint(QPainter& painter, const QWidget& widget, const QRectF& shape, qreal radius);
};
