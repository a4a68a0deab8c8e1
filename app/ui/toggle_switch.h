#pragma once

#include "app/ui/pressable.h"

// An on/off switch in the Material look: a violet track with a white thumb on the right when
// on, a dark outlined track with a small muted thumb on the left when off. A checkable
// button: isChecked() is the value, a press flips it and emits toggled().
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

    ToggleSwitch(bool checked, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QPainterPath shape() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF trackRect() const;
};
