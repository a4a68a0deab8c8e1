#pragma once

#include <QString>
#include <QWidget>

#include "app/theme/text_style.h"

// One card of the dashboard's right column. Full: an icon tile beside a small caps label,
// the value on one line and a caption. Compact: icon, value and caption stacked, no label.
class InfoCard : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal paddingX = 16;
        qreal paddingY = 14;
        qreal radius = 12;
        qreal tile = 38;
        qreal tileRadius = 8;
        qreal tileOpacity = 0.25;
        qreal iconSize = 22;
        qreal gap = 12;
        qreal labelSize = 10;
        qreal labelLetterSpacing = 1;
        qreal labelGap = 2;
        qreal valueSize = 15;
        qreal compactValueSize = 18;
        int valueWeight = 700;
        qreal captionSize = 11;
        qreal compactGap = 8;
    };
    static const Style& style();
    // The small upper-case label above the value.
    static TextStyle labelStyle();

    struct Content {
        char16_t icon;
        QString label;  // may be empty
        QString value;
        QString caption;
        bool operator==(const Content&) const = default;
    };

    InfoCard(Content content, bool compact, QWidget* parent);

    void setContent(const Content& content);
    const Content& content() const { return _content; }
    bool isCompact() const { return _compact; }
    // The value as painted at the current width, cut with an ellipsis when too long.

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF valueRect() const;

    Content _content;
    bool _compact;
};
