#pragma once

#include <QColor>

#include "app/ui/pressable.h"

// A round icon button: a 24-pixel icon in a 48-pixel square, a faint circle under the
// pointer, a ripple on a press. Give it an accessible name that says what it does.
class IconButton : public Pressable {
    Q_OBJECT

public:
    static constexpr int kSide = 48;
    static constexpr qreal kIconSize = 24;

    IconButton(char16_t icon, const QString& accessibleName, QWidget* parent = nullptr);

    void setIcon(char16_t icon);
    void setColor(const QColor& color);
    char16_t icon() const { return _icon; }

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    QPainterPath shape() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t _icon;
    QColor _color;
};
