/*
 * Fixes the bar's thickness and paints the thumb alone, leaving range and input to QScrollBar and
 * the thumb's place to the style.
 */
#include "app/ui/themed_scroll_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include "app/theme/app_theme.h"

ThemedScrollBar::ThemedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

QSize ThemedScrollBar::sizeHint() const {
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kThickness, base.height())
                                         : QSize(base.width(), kThickness);
}

void ThemedScrollBar::paintEvent(QPaintEvent*) {
    // An empty range leaves nothing to scroll, so no thumb is drawn.
    if (minimum() == maximum()) {
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const ScrollbarTheme& look = AppTheme::darkTheme().scrollbarTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of 1 leaves a thumb 6 wide where the style's slider fills the thickness of 8.
    shape.addRoundedRect(thumb.adjusted(1, 1, -1, -1), look.thumbRadius, look.thumbRadius);
    painter.fillPath(shape, look.thumbColor);
}
