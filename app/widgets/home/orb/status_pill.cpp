#include "app/widgets/home/orb/status_pill.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/card_box.h"
#include "app/ui/text_label.h"

namespace {

TextStyle labelStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    const StatusPill::Style& style = StatusPill::style();
    return theme.textTheme()
        .labelMedium.withSize(style.labelSize)
        .withWeight(style.labelWeight)
        .withLetterSpacing(style.labelLetterSpacing)
        .withColor(theme.colorScheme().onSurface);
}

}  // namespace

const StatusPill::Style& StatusPill::style() {
    static const Style kStyle;
    return kStyle;
}

StatusPill::Look StatusPill::lookOf(VpnConnectionState state, const AppColorsExtension& colors) {
    switch (state) {
        case VpnConnectionState::connected:
            return {colors.success, QStringLiteral("PROTECTED")};
        case VpnConnectionState::error:
            return {colors.danger, QStringLiteral("ERROR")};
        case VpnConnectionState::connecting:
            return {colors.warning, QStringLiteral("CONNECTING")};
        case VpnConnectionState::disconnecting:
            return {colors.warning, QStringLiteral("DISCONNECTING")};
        case VpnConnectionState::disconnected:
            return {colors.textMuted, QStringLiteral("DISCONNECTED")};
    }
    return {colors.textMuted, QStringLiteral("DISCONNECTED")};
}

StatusPill::StatusPill(VpnConnectionState state, QWidget* parent) : QWidget(parent), _state(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(lookOf(state, AppTheme::darkTheme().colors()).label);
}

void StatusPill::setConnectionState(VpnConnectionState state) {
    if (state == _state) {
        return;
    }
    _state = state;
    setAccessibleName(lookOf(state, AppTheme::darkTheme().colors()).label);
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const {
    const Look look = lookOf(_state, AppTheme::darkTheme().colors());
    const TextStyle label = labelStyle();
    const qreal width =
        2 * style().paddingX + style().dot + style().dotGap + styledTextWidth(look.label, label);
    const qreal height = 2 * style().paddingY + std::max(style().dot, label.lineHeight());
    return {static_cast<int>(std::ceil(width)) + 2 * style().bleed,
            static_cast<int>(std::ceil(height)) + 2 * style().bleed};
}

QRectF StatusPill::capsuleRect() const {
    const int bleed = style().bleed;
    return QRectF(rect()).adjusted(bleed, bleed, -bleed, -bleed);
}

void StatusPill::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::darkTheme();
    const AppColorsExtension& colors = theme.colors();
    const Look look = lookOf(_state, colors);
    const bool connected = _state == VpnConnectionState::connected;
    const QRectF capsule = capsuleRect();
    // A capsule: the corners never round more than half the height.
    const qreal radius = std::min(style().radius, capsule.height() / 2);
    const qreal ratio = devicePixelRatioF();

    const QColor secondary = theme.colorScheme().secondary;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardBox::paintBox(
        painter, capsule,
        {.fill = colors.cardBackground,
         .border =
             connected ? withOpacity(secondary, style().connectedBorderOpacity) : colors.cardBorder,
         .radius = radius,
         .glow = connected ? withOpacity(secondary, style().glowOpacity) : QColor(Qt::transparent),
         .glowBlur = style().glowBlur},
        &_glows);

    const QRectF content =
        capsule.adjusted(style().paddingX, style().paddingY, -style().paddingX, -style().paddingY);
    const QRectF dot(content.left(), content.center().y() - style().dot / 2, style().dot,
                     style().dot);
    const GlowCache::Shadow dotGlow = _glows.roundedRectShadow(
        dot, style().dot / 2, withOpacity(look.color, style().dotGlowOpacity), style().dotGlowBlur,
        QPointF(), 0, ratio);
    painter.drawPixmap(dotGlow.topLeft, dotGlow.pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color);
    painter.drawEllipse(dot);

    const QRectF label(dot.right() + style().dotGap, content.top(),
                       content.right() - dot.right() - style().dotGap, content.height());
    drawStyledText(painter, label, look.label, labelStyle());
}
