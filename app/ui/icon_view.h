#pragma once

#include <QColor>
#include <QWidget>

// One icon of the icon font at a size and colour, as a widget of that size.
class IconView : public QWidget {
    Q_OBJECT

public:
    IconView(char16_t icon, qreal size, QColor color, QWidget* parent);

    void setIcon(char16_t icon, const QColor& color);
    char16_t icon() const { return _icon; }
    const QColor& color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t _icon;
    qreal _size;
    QColor _color;
};
