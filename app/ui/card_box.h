#pragma once

#include <optional>

#include <QColor>
#include <QMargins>
#include <QWidget>

class QPainter;

#include "app/ui/glow_cache.h"

// A box with fill, border and rounded corners, and padding around whatever layout it holds;
// optionally a soft outer glow. Defaults to the theme's card (cardBackground, 1 px
// cardBorder, radius 12). Put a layout on it as on any widget; the padding is its contents
// margins (plus the glow's bleed, see below).
class CardBox : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor border;
        qreal borderWidth = 1;
        qreal radius = 12;
        // Glow around the box (none when transparent): colour, blur radius, spread.
        QColor glow = Qt::transparent;
        qreal glowBlur = 0;
        qreal glowSpread = 0;
        bool operator==(const Look&) const = default;
    };

    explicit CardBox(QWidget* parent = nullptr);

    // The theme's card, with another corner radius when given.
    static Look themeCard(std::optional<qreal> radius = std::nullopt);
    // Paints a box as the card does: the glow (when the look has one and a cache is given),
    // then the fill and the border drawn inside the rectangle.
    static void paintBox(QPainter& painter, const QRectF& box, const Look& look,
                         GlowCache* glows = nullptr);
    void setLook(const Look& look);
    const Look& look() const { return _look; }
    void setPadding(const QMargins& padding);
    // Room kept around the box for the glow; the box is drawn inside it. Zero by default.
    void setGlowBleed(int bleed);
    // The rectangle of the box itself (without the glow's bleed).
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyMargins();

    Look _look;
    QMargins _padding;
    int _bleed = 0;
    GlowCache _glows{4};
};
