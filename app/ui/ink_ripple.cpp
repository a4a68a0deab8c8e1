/*
 * Runs a press ripple on two animations, one for the circle's spread and one for its fade, whose
 * ticks ask the widget to repaint. press() fixes the centre and final radius and starts the
 * spread, and release() starts the fade. Nothing is drawn by the ticks themselves: the widget's
 * own paintEvent has to call paint(), which reads the current animation values.
 */
#include "app/ui/ink_ripple.h"

#include <QLineF>
#include <QPainter>
#include <QWidget>

#include "app/theme/color_opacity.h"

namespace {

// Spread and fade times of a press, close to Material's ink.
constexpr int kSpreadMs = 300;
constexpr int kFadeMs = 250;

}  // namespace

InkRipple::InkRipple(QWidget* widget) : QObject(widget), _widget(widget) {
    _spread.setDuration(kSpreadMs);
    _spread.setStartValue(0.0);
    _spread.setEndValue(1.0);
    _spread.setEasingCurve(QEasingCurve::OutCubic);
    _fade.setDuration(kFadeMs);
    _fade.setStartValue(1.0);
    _fade.setEndValue(0.0);
    const auto repaint = [this] { _widget->update(); };
    connect(&_spread, &QVariantAnimation::valueChanged, this, repaint);
    connect(&_fade, &QVariantAnimation::valueChanged, this, repaint);
    connect(&_fade, &QVariantAnimation::finished, this, repaint);
}

void InkRipple::press(const QPointF& point, const QRectF& bounds) {
    _centre = point;
    // The distance to the farthest corner, so that the full circle covers bounds: a press at (10,
    // 10) in a 100 x 40 box reaches for (100, 40), about 94.9 away.
    _maxRadius = std::max({QLineF(point, bounds.topLeft()).length(),
                           QLineF(point, bounds.topRight()).length(),
                           QLineF(point, bounds.bottomLeft()).length(),
                           QLineF(point, bounds.bottomRight()).length()});
    _held = true;
    // A fade left from the previous press would dim the new ripple.
    _fade.stop();
    // start() does nothing on a running animation, so a quick second press has to stop the spread
    // to begin again from the new point.
    _spread.stop();
    _spread.start();
}

void InkRipple::release() {
    // A release with no press before it, as when the ripple is turned off, must not start a fade.
    if (!_held) {
        return;
    }
    _held = false;
    // The spread is left running, so after a short tap the circle goes on growing while it fades.
    _fade.start();
}

bool InkRipple::isActive() const {
    return _held || _spread.state() == QAbstractAnimation::Running ||
           _fade.state() == QAbstractAnimation::Running;
}

void InkRipple::paint(QPainter& painter, const QPainterPath& clip, const QColor& color) const {
    if (!isActive()) {
        return;
    }
    const qreal spread = _spread.currentValue().toReal();
    const qreal opacity =
        _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toReal() : 1.0;
    const QColor ink = withOpacity(color, opacity);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip the caller has already set; restore() brings that clip back
    // afterwards.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The circle starts at a fifth of its final radius, so a press shows at once: for 94.9 it
    // begins near 19 and is near 57 at spread 0.5.
    const qreal radius = _maxRadius * (0.2 + 0.8 * spread);
    painter.drawEllipse(_centre, radius, radius);
    painter.restore();
}
