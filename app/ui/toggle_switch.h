#pragma once

#include <functional>

#include "app/ui/pressable.h"

// An on/off switch in the Material look: a violet track with a white thumb on the right when
// on, a dark outlined track with a small muted thumb on the left when off. It shows `value`;
// a press hands the opposite value to onChanged and leaves the switch as it is (the owner
// decides whether the value changes).
class ToggleSwitch : public Pressable {
    Q_OBJECT

public:
    struct Style {
        qreal trackWidth = 52;
        qreal trackHeight = 32;
        qreal outlineWidth = 2;
        qreal thumbOn = 24;
        qreal thumbOff = 16;
    };
    static const Style& style();

    ToggleSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent);

    void setValue(bool value);
    bool value() const { return _value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QPainterPath shape() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF trackRect() const;

    bool _value;
    std::function<void(bool)> _onChanged;
};
