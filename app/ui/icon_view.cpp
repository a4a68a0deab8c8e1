/*
 * Shows one glyph in a fixed square that lets mouse events through to what lies beneath, and
 * repaints only when setIcon() brings a new icon or colour.
 */
#include "app/ui/icon_view.h"

#include <cmath>

#include <QPainter>

#include "app/ui/icon_painter.h"

IconView::IconView(char16_t icon, qreal size, QColor color, QWidget* parent)
    : QWidget(parent), _icon(icon), _size(size), _color(std::move(color)) {
    // Rounded up so that a fractional size still fits: 22.5 gives a side of 23.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(char16_t icon, const QColor& color) {
    if (icon == _icon && color == _color) {
        return;
    }
    _icon = icon;
    _color = color;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is taken in floating point: a side of 24 gives 12, where QRect::center() would
    // give 11.
    IconPainter::paint(painter, QRectF(rect()).center(), _icon, _size, _color);
}
