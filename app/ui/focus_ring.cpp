#include "app/ui/focus_ring.h"

#include <QPainter>
#include <QWidget>

#include "app/theme/app_theme.h"

QColor FocusRing::color() {
    return AppTheme::darkTheme().colorScheme().secondary;
}

bool FocusRing::shows(const QWidget& widget) {
    return widget.hasFocus();
}

void FocusRing::paint(QPainter& painter, const QWidget& widget, const QRectF& shape, qreal radius) {
    if (!shows(widget)) {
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
