#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QVariantAnimation>
#include <QWidget>

// The indeterminate circular progress indicator: an arc that grows, shrinks and turns.
// The caller sizes it (setFixedSize) and sets colour and stroke width; it animates only
// while visible.
class CircularProgress : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal stroke = 4;
        int side = 36;
        int repaintLoopMs = 1000;  // one loop of the animation that asks for frames
    };
    static const Style& style();

    explicit CircularProgress(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setStrokeWidth(qreal width);
    const QColor& color() const { return _color; }
    qreal strokeWidth() const { return _strokeWidth; }

    // The arc at time seconds after the start: start angle and sweep in degrees, clockwise
    // from the top. Pure, for tests and paint.
    struct Arc {
        qreal startDegrees;
        qreal sweepDegrees;
    };
    static Arc arcAt(qreal seconds);

    QSize sizeHint() const override { return QSize(style().side, style().side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor _color;
    qreal _strokeWidth = style().stroke;
    QVariantAnimation _ticker;  // drives repaints; the arc is read from _clock
    QElapsedTimer _clock;
};
