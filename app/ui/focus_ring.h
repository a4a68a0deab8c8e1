#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The keyboard focus ring: a 2-pixel ring just outside a control's shape, in the scheme's
// secondary colour so that it shows on violet and dark surfaces alike. It shows only for
// focus that came from the keyboard (Tab, Shift+Tab), not for the focus a window hands its
// first control when it is activated.
struct FocusRing {
    static constexpr qreal kWidth = 2;
    static constexpr qreal kGap = 2;  // between the shape and the ring
    // Whole pixels a control keeps free around its shape so that its ring is drawn in full.
    static constexpr int kRoom = 4;
    static_assert(kRoom >= kGap + kWidth);

    static QColor color();
    // Whether focus given for reason shows the ring.
    static bool showsFor(Qt::FocusReason reason);
    // Paints the ring around shape (corner radius radius) when visible.
    static void paint(QPainter& painter, bool visible, const QRectF& shape, qreal radius);
};
