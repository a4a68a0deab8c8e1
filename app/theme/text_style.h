#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// One text style: family, pixel size, weight (100..900), letter spacing and line height in
// pixels, colour. Widgets copy a style from the text theme and adjust it with the with...()
// calls; font() makes the QFont, so paint code never sets up fonts by hand.
class TextStyle {
public:
    static constexpr const char* kFamily = "Inter";

    TextStyle() = default;
    TextStyle(qreal size, qreal lineHeight, qreal letterSpacing, int weight, QColor color);

    qreal size() const { return _size; }
    qreal lineHeight() const { return _lineHeight; }
    qreal letterSpacing() const { return _letterSpacing; }
    int weight() const { return _weight; }
    const QColor& color() const { return _color; }
    const QString& family() const { return _family; }

    // A different size keeps the line height's ratio to the size.
    TextStyle withSize(qreal size) const;
    TextStyle withWeight(int weight) const;
    TextStyle withColor(const QColor& color) const;
    TextStyle withLetterSpacing(qreal spacing) const;
    // The colour at the given opacity (0..1) of its own alpha.
    TextStyle withOpacity(qreal opacity) const;

    // The font of this style: Inter at the nearest of its nine weights, pixel sized.
    QFont font() const;
    // The nine weights the font files supply: 100, 200, ... 900.
    static int nearestWeight(int weight);

    bool operator==(const TextStyle& other) const = default;

private:
    QString _family = QString::fromLatin1(kFamily);
    qreal _size = 14;
    qreal _lineHeight = 20;
    qreal _letterSpacing = 0;
    int _weight = 400;
    QColor _color = Qt::white;
};
