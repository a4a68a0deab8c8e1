#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QVariantAnimation>

class QPainter;
class QWidget;

// The ink ripple of a press: a circle that grows from the press point until it covers the
// shape, then fades. The widget calls press() on a press and paint() at the end of its
// paintEvent with its shape, to which the ripple is clipped.
class InkRipple : public QObject {
    Q_OBJECT

public:
    explicit InkRipple(QWidget* widget);

    // Starts a ripple at point (widget coordinates) spreading over bounds.
    void press(const QPointF& point, const QRectF& bounds);
    // A release lets the ripple finish spreading and fade.
    void release();
    void paint(QPainter& painter, const QPainterPath& clip, const QColor& color) const;
    bool isActive() const;

private:
    QWidget* _widget;
    QVariantAnimation _spread;
    QVariantAnimation _fade;
    QPointF _centre;
    qreal _maxRadius = 0;
    bool _held = false;  // pressed and not yet released
};
