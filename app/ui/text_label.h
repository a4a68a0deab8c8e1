#pragma once

#include <QString>
#include <QWidget>

#include "app/theme/text_style.h"
#include "app/ui/shaped_line.h"

class QFontMetricsF;

// A run of text in one TextStyle: the style's font, colour and line height. One line cut
// with an ellipsis (elided), one line as it is, or wrapped to the width it is given.
class TextLabel : public QWidget {
    Q_OBJECT

public:
    enum class Mode { singleLine, elided, wrapped };

    TextLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    void setMode(Mode mode);
    void setAlignment(Qt::Alignment alignment);  // horizontal part only

    const QString& text() const { return _text; }
    const TextStyle& style() const { return _style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _mode == Mode::wrapped; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    int textWidth() const;
    const QString& shownText(const QFontMetricsF& metrics);

    QString _text;
    TextStyle _style;
    QFont _font;
    Mode _mode = Mode::singleLine;
    Qt::Alignment _alignment = Qt::AlignLeft;
    // One line as last drawn, and the elided text for the width it was cut for.
    ShapedLine _shaped;
    QString _elided;
    int _elidedWidth = -1;
};

// Draws text in a style at a rectangle: one line, vertically centred on the style's line
// height, horizontally aligned; for paint code that has no child widget for its text.
void drawStyledText(QPainter& painter, const QRectF& rect, const QString& text,
                    const TextStyle& style, Qt::Alignment alignment = Qt::AlignLeft);
// drawStyledText of the text cut with an ellipsis where it is wider than the rectangle.
void drawElided(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style);
// The width the text takes in a style (advance, letter spacing included).
qreal styledTextWidth(const QString& text, const TextStyle& style);
