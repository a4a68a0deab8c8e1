#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QString>

#include "app/ui/pressable.h"

// The plain buttons of the screens, in the toolkit's two Material looks: a text button (a
// label in a colour, a faint tint under the pointer) and a filled button (a violet capsule
// with an optional icon before the label).
class ActionButton : public Pressable {
    Q_OBJECT

public:
    enum class Kind { text, filled };

    struct Style {
        qreal height = 40;
        qreal textPaddingX = 12;
        qreal filledPaddingX = 24;
        qreal filledIconPaddingX = 16;
        qreal iconSize = 18;
        qreal iconGap = 8;
        qreal hoverOpacity = 0.08;
        qreal pressOpacity = 0.12;
    };
    static const Style& style();

    // `color` is the label's colour (text) or the fill's (filled).
    ActionButton(Kind kind, QString label, QColor color, std::optional<char16_t> icon,
                 std::function<void()> onPressed, QWidget* parent);

    const QString& label() const { return _label; }
    void setLabel(const QString& label);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QPainterPath shape() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor foreground() const;

    Kind _kind;
    QString _label;
    QColor _color;
    std::optional<char16_t> _icon;
};
