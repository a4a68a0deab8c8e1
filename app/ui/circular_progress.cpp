/*
 * Draws an arc whose angles depend on elapsed time alone. The looping animation only requests
 * repaints; each paint reads the clock and computes the arc afresh, so late or dropped frames do
 * not change the speed. Showing the widget starts the animation and hiding stops it, while the
 * clock runs on from the first show.
 */
#include "app/ui/circular_progress.h"

#include <cmath>

#include <QEasingCurve>
#include <QPainter>

#include "app/theme/app_theme.h"

namespace {

// Material's indeterminate spinner: the arc's ends chase each other every 1333 ms, the whole
// turns once every 2222 ms, each cycle starting 270 degrees further on.
constexpr qreal kCycleSeconds = 1.333;
constexpr qreal kTurnSeconds = 2.222;
constexpr qreal kMaxSweep = 270;
constexpr qreal kMinSweep = 2;

}  // namespace

const CircularProgress::Style& CircularProgress::style() {
    static const Style kStyle;
    return kStyle;
}

CircularProgress::CircularProgress(QWidget* parent)
    : QWidget(parent), _color(AppTheme::darkTheme().colorScheme().primary) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Loading"));
    _ticker.setStartValue(0.0);
    _ticker.setEndValue(1.0);
    _ticker.setDuration(style().repaintLoopMs);
    _ticker.setLoopCount(-1);
    connect(&_ticker, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CircularProgress::setColor(const QColor& color) {
    if (color != _color) {
        _color = color;
        update();
    }
}

void CircularProgress::setStrokeWidth(qreal width) {
    if (width != _strokeWidth) {
        _strokeWidth = width;
        update();
    }
}

// In the first half of a cycle the head eases from 0 to 1 and the arc grows; in the second the
// tail follows and it shrinks. Half a cycle in, at 0.6665 s, the sweep is 2 + 1 * 268 = 270 and
// the start is the rotation alone, about 108 degrees.
CircularProgress::Arc CircularProgress::arcAt(qreal seconds) {
    const QEasingCurve ease(QEasingCurve::InOutCubic);
    const qreal cycles = seconds / kCycleSeconds;
    const qreal cycle = std::floor(cycles);
    const qreal within = cycles - cycle;
    const qreal head = ease.valueForProgress(std::clamp(within / 0.5, 0.0, 1.0));
    const qreal tail = ease.valueForProgress(std::clamp((within - 0.5) / 0.5, 0.0, 1.0));
    const qreal rotation = std::fmod(seconds / kTurnSeconds, 1.0) * 360;
    // The tail ends a cycle 270 degrees on, exactly what the next cycle's count adds when the tail
    // falls back to 0, so the arc does not jump.
    const qreal start = std::fmod(rotation + cycle * kMaxSweep + tail * kMaxSweep, 360.0);
    const qreal sweep = kMinSweep + (head - tail) * (kMaxSweep - kMinSweep);
    return Arc{start, sweep};
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // A centred square, inset by half the stroke because the pen straddles the line it draws.
    const QRectF box((width() - side) / 2 + _strokeWidth / 2,
                     (height() - side) / 2 + _strokeWidth / 2, side - _strokeWidth,
                     side - _strokeWidth);
    const Arc arc = arcAt(_clock.isValid() ? _clock.elapsed() / 1000.0 : 0);
    QPen pen(_color, _strokeWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees.
    painter.drawArc(box, qRound((90 - arc.startDegrees) * 16), qRound(-arc.sweepDegrees * 16));
}

void CircularProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_clock.isValid()) {
        _clock.start();
    }
    _ticker.start();
}

void CircularProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _ticker.stop();
}
