#pragma once

#include <QFont>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

// One line of text shaped once and drawn many times: widgets that repaint often (the status
// pill and the labels beside the breathing orb) keep it, so that a repaint blits glyphs
// instead of shaping the text again. It shapes again only when the text or font changes.
class ShapedLine {
public:
    // Shapes text in font, when either differs from the last call.
    void prepare(const QString& text, const QFont& font);
    // The width of the line last shaped.
    qreal width() const { return _width; }
    // Draws the line last shaped at the left of box, centred on its height as drawStyledText
    // centres a line (the painter's pen gives the colour).
    void drawIn(QPainter& painter, const QRectF& box) const;

private:
    QString _text;
    QFont _font;
    bool _shaped = false;
    QStaticText _line;
    qreal _width = 0;
    qreal _ascent = 0;
    qreal _descent = 0;
};
