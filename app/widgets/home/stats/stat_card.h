#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class AppColorsExtension;

// One figure of the statistics view: an icon in its accent colour, the value large, and its
// label under it, in a card.
class StatCard : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal padding = 16;
        qreal radius = 12;
        qreal iconSize = 24;
        qreal iconGap = 8;
        int valueWeight = 700;
        qreal valueSize = 22;
        qreal labelGap = 4;
    };
    static const Style& style();

    StatCard(char16_t icon, QString label, QString value, QColor accentColor,
             const AppColorsExtension& colors, QWidget* parent);

    void setValue(const QString& value);
    const QString& value() const { return _value; }
    const QString& label() const { return _label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t _icon;
    QString _label;
    QString _value;
    QColor _accentColor;
    const AppColorsExtension& _colors;
};
