/*
 * Paints a rounded box behind whatever layout the widget holds. Padding and glow bleed both end up
 * in the contents margins, while the bleed alone moves the painted box inwards. The painting
 * itself is a static method that needs no CardBox, and it draws a glow only if the caller brings a
 * cache.
 */
#include "app/ui/card_box.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"

CardBox::CardBox(QWidget* parent) : QWidget(parent), _look(themeCard()) {
    setAttribute(Qt::WA_TranslucentBackground);
}

CardBox::Look CardBox::themeCard(std::optional<qreal> radius) {
    const CardTheme& card = AppTheme::darkTheme().cardTheme();
    return Look{.fill = card.color,
                .border = card.borderColor,
                .borderWidth = card.borderWidth,
                .radius = radius.value_or(card.radius)};
}

void CardBox::setLook(const Look& look) {
    if (look == _look) {
        return;
    }
    _look = look;
    update();
}

void CardBox::setPadding(const QMargins& padding) {
    _padding = padding;
    applyMargins();
}

void CardBox::setGlowBleed(int bleed) {
    _bleed = bleed;
    applyMargins();
}

void CardBox::applyMargins() {
    // Padding 16 with a bleed of 20 gives margins of 36: the box starts 20 in, and its content 16
    // further.
    setContentsMargins(_padding + QMargins(_bleed, _bleed, _bleed, _bleed));
}

QRectF CardBox::boxRect() const {
    return QRectF(rect()).adjusted(_bleed, _bleed, -_bleed, -_bleed);
}

void CardBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, boxRect(), _look, &_glows);
}

void CardBox::paintBox(QPainter& painter, const QRectF& box, const Look& look, GlowCache* glows) {
    if (glows != nullptr && look.glow.alpha() > 0 && look.glowBlur > 0) {
        const GlowCache::Shadow glow =
            glows->roundedRectShadow(box, look.radius, look.glow, look.glowBlur, QPointF(),
                                     look.glowSpread, painter.device()->devicePixelRatioF());
        painter.drawPixmap(glow.topLeft, glow.pixmap);
    }
    // The pen straddles its path, so the path moves in by half the border: a 1-pixel border at
    // radius 12 runs 0.5 in with radius 11.5 and stays inside the box.
    const qreal inset = look.borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), look.radius - inset,
                         look.radius - inset);
    painter.fillPath(shape, look.fill);
    if (look.borderWidth > 0 && look.border.alpha() > 0) {
        painter.strokePath(shape, QPen(look.border, look.borderWidth));
    }
}
