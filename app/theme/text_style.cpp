/*
 * Makes changed copies of a text style and turns one into a QFont. Weight is stored as given and
 * snapped only in font(); line height and colour are not part of the QFont, so painting code has
 * to take them from the style.
 */
#include "app/theme/text_style.h"

#include <algorithm>

TextStyle::TextStyle(qreal size, qreal lineHeight, qreal letterSpacing, int weight, QColor color)
    : _size(size)
    , _lineHeight(lineHeight)
    , _letterSpacing(letterSpacing)
    , _weight(weight)
    , _color(color) {}

TextStyle TextStyle::withSize(qreal size) const {
    TextStyle style = *this;
    // 22 on 28 resized to 11 gives 28 * 11 / 22 = 14. A current size of zero has no ratio to keep,
    // so the line height becomes the new size.
    style._lineHeight = _size > 0 ? _lineHeight * size / _size : size;
    style._size = size;
    return style;
}

TextStyle TextStyle::withWeight(int weight) const {
    TextStyle style = *this;
    style._weight = weight;
    return style;
}

TextStyle TextStyle::withColor(const QColor& color) const {
    TextStyle style = *this;
    style._color = color;
    return style;
}

TextStyle TextStyle::withLetterSpacing(qreal spacing) const {
    TextStyle style = *this;
    style._letterSpacing = spacing;
    return style;
}

TextStyle TextStyle::withOpacity(qreal opacity) const {
    QColor color = _color;
    color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return withColor(color);
}

int TextStyle::nearestWeight(int weight) {
    const int clamped = std::clamp(weight, 100, 900);
    // Integer division rounds to the nearest hundred, halves up: 649 gives 600, 650 gives 700.
    return (clamped + 50) / 100 * 100;
}

QFont TextStyle::font() const {
    QFont font(_family);
    font.setFamilies({_family});
    // QFont refuses pixel sizes of zero or less, so a size that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, qRound(_size)));
    font.setWeight(static_cast<QFont::Weight>(nearestWeight(_weight)));
    font.setStyle(QFont::StyleNormal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, _letterSpacing);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}
