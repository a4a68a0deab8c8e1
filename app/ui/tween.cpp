/*
 * Drives a value towards a target and repaints the widget on each change. _value is what paint
 * code sees and _target where it is heading; setTarget either animates between them or hands over
 * to jumpTo, which sets both.
 */
#include "app/ui/tween.h"

#include <QStyle>
#include <QWidget>

Tween::Tween(QWidget* widget, const QVariant& initial, std::chrono::milliseconds duration)
    : QObject(widget), _widget(widget), _value(initial), _target(initial) {
    _animation.setDuration(static_cast<int>(duration.count()));
    _animation.setEasingCurve(QEasingCurve::Linear);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _value = value;
        _widget->update();
    });
    connect(&_animation, &QVariantAnimation::finished, this, [this] {
        _value = _target;
        _widget->update();
    });
}

bool Tween::isRunning() const {
    return _animation.state() == QAbstractAnimation::Running;
}

bool Tween::animationsEnabled() const {
    return _widget->style()->styleHint(QStyle::SH_Widget_Animate, nullptr, _widget);
}

void Tween::setTarget(const QVariant& target) {
    if (target == _target) {
        return;
    }
    _target = target;
    _animation.stop();
    // A hidden widget has nobody to show the steps to, so it takes the target at once.
    if (!animationsEnabled() || !_widget->isVisible()) {
        jumpTo(target);
        return;
    }
    // Starting from the current value lets a change of target midway run on without a jump back.
    _animation.setStartValue(_value);
    _animation.setEndValue(target);
    _animation.start();
}

void Tween::jumpTo(const QVariant& value) {
    _animation.stop();
    _target = value;
    _value = value;
    _widget->update();
}
