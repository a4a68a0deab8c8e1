#pragma once

#include <QColor>
#include <QString>

#include "app/ui/pressable.h"

// A checkable filter beside a search field: an icon and a label in a box as tall as the
// field's outline, tinted in primary while on. Its accessible name is its label; the checked
// state tells whether the filter applies.
class FilterChip : public Pressable {
    Q_OBJECT

public:
    struct Style {
        qreal paddingX = 16;
        qreal iconSize = 20;
        qreal iconGap = 8;
        qreal onFillOpacity = 0.18;
        qreal onBorderOpacity = 0.6;
        qreal hoverOpacity = 0.08;
        qreal rippleOpacity = 0.12;
    };
    static const Style& style();

    // offIcon and onIcon show while the chip is off and on.
    FilterChip(QString label, char16_t offIcon, char16_t onIcon, QColor onIconColor,
               QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The box, below the field's floating-label room, so that it lines up with the outline.
    QRectF boxRect() const;

protected:
    QPainterPath shape() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    char16_t _offIcon;
    char16_t _onIcon;
    QColor _onIconColor;
};
