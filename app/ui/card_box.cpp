#include "app/ui/card_box.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"

CardBox::CardBox(QWidget* parent) : QWidget(parent), _look(themeCard()) {
    setAttribute(Qt::WA_TranslucentBackground);
}

CardBox::Look CardBox::themeCard() {
    const CardTheme& card = AppTheme::darkTheme().cardTheme();
    return Look{.fill = card.color,
                .border = card.borderColor,
                .borderWidth = card.borderWidth,
                .radius = card.radius};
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
    setContentsMargins(_padding + QMargins(_bleed, _bleed, _bleed, _bleed));
}

QRectF CardBox::boxRect() const {
    return QRectF(rect()).adjusted(_bleed, _bleed, -_bleed, -_bleed);
}

void CardBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    if (_look.glow.alpha() > 0 && _look.glowBlur > 0) {
        const GlowCache::Shadow glow =
            _glows.roundedRectShadow(box, _look.radius, _look.glow, _look.glowBlur, QPointF(),
                                     _look.glowSpread, devicePixelRatioF());
        painter.drawPixmap(glow.topLeft, glow.pixmap);
    }
    const qreal inset = _look.borderWidth / 2;
    const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
    painter.setBrush(_look.fill);
    if (_look.borderWidth > 0 && _look.border.alpha() > 0) {
        painter.setPen(QPen(_look.border, _look.borderWidth));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(shape, _look.radius - inset, _look.radius - inset);
}
