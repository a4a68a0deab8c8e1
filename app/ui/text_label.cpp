/*
 * Measures and paints text in one style, as a widget and as free functions for paint code. The
 * setters only store state and ask for a new layout and a repaint; the shaping is done in
 * paintEvent. Wrapped text runs through layoutLines twice, in heightForWidth to reserve the height
 * and in paintEvent to draw, so both must use the same font and line height to agree. The two
 * one-line modes share _shaped, fed by shownText.
 */
#include "app/ui/text_label.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "app/ui/accessible_role.h"

namespace {

// The baseline of one line of the style's line height, text centred in it.
qreal baselineIn(const QFontMetricsF& metrics, qreal top, qreal lineHeight) {
    // With a line height of 20, ascent 11 and descent 4, 5 pixels are spare: 2.5 go above the
    // text, so the baseline lies 13.5 below top.
    return top + (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
}

// Line breaks in a text are hard breaks in the layout.
QString layoutText(QString text) {
    // QTextLayout does not break at a newline character, only at the Unicode line separator.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lays out text wrapped to width; gives the number of lines.
int layoutLines(QTextLayout& layout, qreal width, qreal lineHeight) {
    QTextOption option;
    // A word wider than the whole line is broken inside, so it cannot run out of the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine, since it decides how much text this
        // line takes and where the next one starts.
        line.setLineWidth(width);
        // Lines are stacked by the style's line height, not the font's own: at 20, the third line
        // starts at y = 40.
        line.setPosition(QPointF(0, lines * lineHeight));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

TextLabel::TextLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent), _text(text), _style(style) {
    setAttribute(Qt::WA_TranslucentBackground);
    AccessibleRole::install<TextLabel, QAccessible::StaticText>();
    setAccessibleName(text);
    restyle();
}

void TextLabel::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    // No widget is -1 wide, so the next elided paint has to cut the text again.
    _elidedWidth = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLabel::setStyle(const TextStyle& style) {
    if (style == _style) {
        return;
    }
    _style = style;
    restyle();
}

void TextLabel::setMode(Mode mode) {
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    QSizePolicy policy = sizePolicy();
    // Keeps the policy's flag in step with hasHeightForWidth(), so that a layout asks for a height
    // only when the text wraps.
    policy.setHeightForWidth(mode == Mode::wrapped);
    if (mode != Mode::singleLine) {
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
    }
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
    // Drops the vertical bits. When painting, whatever is neither centred nor right is drawn from
    // the left.
    _alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

// Measuring and painting both read _font, so it has to follow _style at once. The constructor
// calls this too, before a size can be asked for.
void TextLabel::restyle() {
    _font = _style.font();
    _elidedWidth = -1;
    setFont(_font);
    updateGeometry();
    update();
}

int TextLabel::textWidth() const {
    // Rounded up, so that a widget at its preferred width has no fraction of a pixel too little,
    // which would make elided mode cut a text that fits.
    return static_cast<int>(std::ceil(QFontMetricsF(_font).horizontalAdvance(_text)));
}

QSize TextLabel::sizeHint() const {
    return QSize(textWidth(), static_cast<int>(std::ceil(_style.lineHeight())));
}

QSize TextLabel::minimumSizeHint() const {
    const int height = static_cast<int>(std::ceil(_style.lineHeight()));
    // As it is, one line may not be squeezed below its text; the elided and wrapped modes can
    // shrink to any width.
    return _mode == Mode::singleLine ? QSize(textWidth(), height) : QSize(0, height);
}

int TextLabel::heightForWidth(int width) const {
    if (_mode != Mode::wrapped) {
        return sizeHint().height();
    }
    QTextLayout layout(layoutText(_text), _font);
    // At least one line is counted, so the label never collapses to no height.
    const int lines = std::max(1, layoutLines(layout, width, _style.lineHeight()));
    // Rounding comes after the product: 3 lines of 20.1 need 61 pixels, not 3 times 21.
    return static_cast<int>(std::ceil(lines * _style.lineHeight()));
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_font);
    painter.setPen(_style.color());
    const QFontMetricsF metrics(_font);
    if (_mode == Mode::wrapped) {
        QTextLayout layout(layoutText(_text), _font);
        layoutLines(layout, width(), _style.lineHeight());
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            qreal x = 0;
            if (_alignment & Qt::AlignHCenter) {
                x = (width() - line.naturalTextWidth()) / 2;
            } else if (_alignment & Qt::AlignRight) {
                x = width() - line.naturalTextWidth();
            }
            // The layout itself is left-aligned, so x carries the alignment. With the numbers at
            // baselineIn and a line ascent of 11, each line moves down by 2.5.
            const qreal top = i * _style.lineHeight();
            // The line sits at top already; move its baseline to the centred one.
            line.draw(&painter, QPointF(x, baselineIn(metrics, top, _style.lineHeight()) -
                                               line.ascent() - top));
        }
        return;
    }
    // The line is prepared before its width is read, so the alignment goes by the text as shown,
    // ellipsis included. A line wider than the widget gets a negative x when centred or
    // right-aligned.
    _shaped.prepare(shownText(metrics), _font);
    qreal x = 0;
    if (_alignment & Qt::AlignHCenter) {
        x = (width() - _shaped.width()) / 2;
    } else if (_alignment & Qt::AlignRight) {
        x = width() - _shaped.width();
    }
    _shaped.drawIn(painter, QRectF(x, (height() - _style.lineHeight()) / 2, _shaped.width(),
                                   _style.lineHeight()));
}

// The elided text is worked out again only when the width or the text changed.
const QString& TextLabel::shownText(const QFontMetricsF& metrics) {
    if (_mode != Mode::elided) {
        return _text;
    }
    // _elided is filled only here, and setText and restyle reset the width it was cut for; a
    // change of mode can leave it alone.
    if (_elidedWidth != width()) {
        _elided = metrics.elidedText(_text, Qt::ElideRight, width());
        _elidedWidth = width();
    }
    return _elided;
}

// The rectangle's height serves as the line height for centring. Nothing is clipped: a text wider
// than the rectangle runs out of it, on the left too when centred or right-aligned.
void drawStyledText(QPainter& painter, const QRectF& rect, const QString& text,
                    const TextStyle& style, Qt::Alignment alignment) {
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text);
    qreal x = rect.left();
    if (alignment & Qt::AlignHCenter) {
        x = rect.left() + (rect.width() - width) / 2;
    } else if (alignment & Qt::AlignRight) {
        x = rect.right() - width;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(style.color());
    painter.drawText(QPointF(x, baselineIn(metrics, rect.top(), rect.height())), text);
    painter.restore();
}

void drawElided(QPainter& painter, const QRectF& rect, const QString& text,
                const TextStyle& style) {
    const QString shown =
        QFontMetricsF(style.font()).elidedText(text, Qt::ElideRight, rect.width());
    drawStyledText(painter, rect, shown, style);
}

qreal styledTextWidth(const QString& text, const TextStyle& style) {
    // The same measure drawStyledText aligns by, so space reserved with it matches what is drawn.
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}
