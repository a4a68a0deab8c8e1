/*
 * Caches a line's glyph layout and metrics in prepare(), which must come before width() and
 * drawIn() for them to reflect the current text and font.
 */
#include "app/ui/shaped_line.h"

#include <QFontMetricsF>
#include <QPainter>

void ShapedLine::prepare(const QString& text, const QFont& font) {
    // _shaped lets the first call through even when text and font equal the default members.
    if (_shaped && text == _text && font == _font) {
        return;
    }
    _text = text;
    _font = font;
    _shaped = true;
    _line.setText(text);
    // Without this, text that looks like markup could be laid out as rich text.
    _line.setTextFormat(Qt::PlainText);
    _line.prepare(QTransform(), font);
    const QFontMetricsF metrics(font);
    _width = metrics.horizontalAdvance(text);
    _ascent = metrics.ascent();
    _descent = metrics.descent();
}

void ShapedLine::drawIn(QPainter& painter, const QRectF& box) const {
    // With a box 20 high, ascent 12 and descent 4, the baseline is 2 + 12 = 14 below the top, so
    // the text's corner lands 2 below it.
    const qreal baseline = box.top() + (box.height() - (_ascent + _descent)) / 2 + _ascent;
    // A static text is placed by its top-left corner: the font's ascent above the baseline.
    painter.setFont(_font);
    painter.drawStaticText(QPointF(box.left(), baseline - _ascent), _line);
}
