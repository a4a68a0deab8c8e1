/*
 * Decides which focus reasons call for a ring, shortcuts included, and strokes it without changing
 * the caller's painter state.
 */
#include "app/ui/focus_ring.h"

#include <QPainter>

#include "app/theme/app_theme.h"

QColor FocusRing::color() {
    return AppTheme::darkTheme().colorScheme().secondary;
}

bool FocusRing::showsFor(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

void FocusRing::paint(QPainter& painter, bool visible, const QRectF& shape, qreal radius) {
    if (!visible) {
        return;
    }
    const qreal out = kGap + kWidth / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(), kWidth));
    painter.drawRoundedRect(shape.adjusted(-out, -out, out, out), radius + out, radius + out);
    painter.restore();
}
