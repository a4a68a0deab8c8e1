/*
 * Sizes and paints a two-state control on top of Pressable, which supplies clicks, keys, hover and
 * focus. sizeHint() and paintEvent() add up the same Style distances from left to right around
 * boxRect(), so a change to one has to be matched in the other. A toggle schedules a repaint, and
 * paintEvent() reads the checked state afresh.
 */
#include "app/ui/check_row.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"

namespace {

TextStyle labelStyle() {
    return AppTheme::darkTheme().textTheme().bodyMedium;
}

}  // namespace

const CheckRow::Style& CheckRow::style() {
    static const Style kStyle;
    return kStyle;
}

CheckRow::CheckRow(QString label, QWidget* parent) : Pressable(parent), _label(std::move(label)) {
    setCheckable(true);
    setAccessibleName(_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QSize CheckRow::sizeHint() const {
    // A label 61.3 pixels wide gives 4 + 18 + 10 + 61.3 + 4 = 97.3, which is rounded up to 98.
    const qreal width = FocusRing::kRoom + style().box + style().labelGap +
                        styledTextWidth(_label, labelStyle()) + FocusRing::kRoom;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(style().height)};
}

QRectF CheckRow::boxRect() const {
    return {FocusRing::kRoom, (height() - style().box) / 2, style().box, style().box};
}

QPainterPath CheckRow::shape() const {
    QPainterPath path;
    // hitButton() tests this path, so a click on the label or the gap toggles the row too.
    path.addRect(rect());
    return path;
}

void CheckRow::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::darkTheme();
    const QColor primary = theme.colorScheme().primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    if (hovered() && isEnabled()) {
        const qreal radius = style().hoverDiameter / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(theme.colorScheme().onSurface, style().hoverOpacity));
        painter.drawEllipse(box.center(), radius, radius);
    }
    // A stroke straddles its path: moving the path in by half of 1.5 keeps the border's outer edge
    // on the 18-pixel box.
    const qreal inset = style().borderWidth / 2;
    painter.setPen(QPen(isChecked() ? primary : theme.colors().textMuted, style().borderWidth));
    painter.setBrush(isChecked() ? QBrush(primary) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), style().boxRadius,
                            style().boxRadius);
    if (isChecked()) {
        IconPainter::paint(painter, box.center(), Icons::check, style().checkSize,
                           theme.colorScheme().onPrimary);
    }
    const TextStyle label = labelStyle();
    // With the default style the text starts at 4 + 18 + 10 = 32, the offset sizeHint() counted; a
    // row narrower than its hint elides the label.
    const qreal left = box.right() + style().labelGap;
    drawElided(
        painter,
        QRectF(left, (height() - label.lineHeight()) / 2, width() - left, label.lineHeight()),
        _label, label);
    FocusRing::paint(painter, focusVisible(), box, style().boxRadius);
}
