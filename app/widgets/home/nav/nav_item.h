#pragma once

#include <functional>

#include <QColor>
#include <QString>

#include "app/ui/pressable.h"

class Tween;

// One entry of the sidebar: an icon and a label in a rounded box that turns violet when
// selected (red for the destructive "Sign Out"), lights up faintly under the pointer and runs
// its action on a press, or on Enter/Space when focused.
class NavItem : public Pressable {
    Q_OBJECT

public:
    struct Style {
        qreal outerPaddingX = 8;
        qreal outerPaddingY = 2;
        qreal paddingX = 16;
        qreal paddingY = 12;
        qreal radius = 8;
        qreal iconSize = 22;
        qreal gap = 12;
        qreal labelSize = 15;
        qreal hoverOpacity = 0.08;
        qreal mutedDangerOpacity = 0.80;
        int selectedWeight = 700;
        int weight = 500;
    };

    // What the entry paints in its current condition.
    struct Look {
        QColor background;
        QColor icon;
        QColor label;
        int labelWeight = 500;
        bool operator==(const Look&) const = default;
    };

    NavItem(char16_t icon, QString label, bool isSelected, std::function<void()> onTap,
            bool isDestructive, QWidget* parent);

    void setSelected(bool selected);
    bool isSelected() const { return _isSelected; }
    bool isDestructive() const { return _isDestructive; }
    const QString& label() const { return _label; }
    // The box, inside the outer padding: the part that is painted and takes presses.
    QRectF boxRect() const;

    static Look lookOf(bool isSelected, bool isDestructive, bool hovered);
    static const Style& style();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QPainterPath shape() const override;
    void hoverChanged(bool hovered) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshLook();

    char16_t _icon;
    QString _label;
    bool _isSelected;
    bool _isDestructive;
    Tween* _background = nullptr;  // the box's colour, 150 ms per change
};
