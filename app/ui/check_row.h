#pragma once

#include <QString>

#include "app/ui/pressable.h"

// A check box with its label to the right: a small rounded box, filled in primary with a
// check mark while checked. The label is its accessible name; screen readers hear a check box.
class CheckRow : public Pressable {
    Q_OBJECT

public:
    struct Style {
        qreal box = 18;
        qreal boxRadius = 4;
        qreal borderWidth = 1.5;
        qreal checkSize = 16;
        qreal labelGap = 10;
        qreal height = 24;
        qreal hoverOpacity = 0.08;
        qreal hoverDiameter = 32;
    };
    static const Style& style();

    explicit CheckRow(QString label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QPainterPath shape() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF boxRect() const;

    QString _label;
};
