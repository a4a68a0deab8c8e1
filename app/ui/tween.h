#pragma once

#include <chrono>

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QVariantAnimation>

class QWidget;

// A value that moves to a new target over a fixed time (linear), repainting its widget on
// every step; paint code reads value(). Used for the 150 ms colour changes of hover and
// selection. With the style's animations off it jumps.
class Tween : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kHoverDuration{150};

    Tween(QWidget* widget, const QVariant& initial,
          std::chrono::milliseconds duration = kHoverDuration);

    // Starts moving from the current value to target; nothing when target is already aimed at.
    void setTarget(const QVariant& target);
    void jumpTo(const QVariant& value);

    const QVariant& value() const { return _value; }
    QColor color() const { return _value.value<QColor>(); }
    qreal real() const { return _value.toReal(); }
    const QVariant& target() const { return _target; }
    bool isRunning() const;

private:
    bool animationsEnabled() const;

    QWidget* _widget;
    QVariantAnimation _animation;
    QVariant _value;
    QVariant _target;
};
