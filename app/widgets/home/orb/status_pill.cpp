/*
 * Shows the connection state as a capsule with a glowing dot and a label, and gives the same label
 * to screen readers. State and health are combined into one look, a colour and a text, which
 * sizing, painting and the accessible name all draw on. A setter that changes either value
 * refreshes the name, the shaped label, the layout and the picture together. The shaped label has
 * to be prepared before the size is asked for, because the width comes from it.
 */
#include "app/widgets/home/orb/status_pill.h"

#include <cmath>
#include <optional>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/accessible_role.h"
#include "app/ui/announce.h"
#include "app/ui/card_box.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/orb/health_look.h"

namespace {

// Used both for shaping the label and for measuring and colouring it, so that the three cannot
// drift apart.
TextStyle labelStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    const StatusPill::Style& style = StatusPill::style();
    return theme.textTheme()
        .labelMedium.withSize(style.labelSize)
        .withWeight(style.labelWeight)
        .withLetterSpacing(style.labelLetterSpacing)
        .withColor(theme.colorScheme().onSurface);
}

// The theme's card as a capsule; while connected, a secondary border and glow, and while a
// connection warns, a border in the warning's colour.
CardBox::Look pillCard(bool connected, std::optional<QColor> warning, qreal radius) {
    CardBox::Look card = CardBox::themeCard(radius);
    // A warning takes precedence and gets no glow of its own; without either case the theme's card
    // stays as it is.
    if (warning) {
        card.border = withOpacity(*warning, StatusPill::style().connectedBorderOpacity);
    } else if (connected) {
        const QColor secondary = AppTheme::darkTheme().colorScheme().secondary;
        card.border = withOpacity(secondary, StatusPill::style().connectedBorderOpacity);
        card.glow = withOpacity(secondary, StatusPill::style().glowOpacity);
        card.glowBlur = StatusPill::style().glowBlur;
    }
    return card;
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
    // Reached only by a value outside the enum, which is shown as disconnected.
    return {colors.textMuted, QStringLiteral("DISCONNECTED")};
}

StatusPill::Look StatusPill::lookOf(VpnConnectionState state, ConnectionHealth health,
                                    const AppColorsExtension& colors) {
    const HealthLook warning = HealthLook::of(health);
    // A health warning counts only while connected. In every other state the health is ignored, so
    // a stale value cannot hide an error or a running connection attempt.
    if (state == VpnConnectionState::connected && warning.isWarning()) {
        return {colors.warning, warning.pillLabel};
    }
    return lookOf(state, colors);
}

StatusPill::StatusPill(VpnConnectionState state, QWidget* parent) : QWidget(parent), _state(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AccessibleRole::install<StatusPill, QAccessible::StaticText>();
    setAccessibleName(look().label);
    // Prepared here as well as on changes, because a layout may ask for sizeHint() before any
    // setter runs.
    _label.prepare(look().label, labelStyle().font());
}

void StatusPill::setConnectionState(VpnConnectionState state) {
    // An unchanged state returns without effect, so repeated updates cause no announcement,
    // reshaping or new layout.
    if (state != _state) {
        _state = state;
        lookChanged();
    }
}

void StatusPill::setHealth(ConnectionHealth health) {
    if (health != _health) {
        _health = health;
        lookChanged();
    }
}

StatusPill::Look StatusPill::look() const {
    return lookOf(_state, _health, AppTheme::darkTheme().colors());
}

void StatusPill::lookChanged() {
    Announce::name(this, look().label);
    // Must come before updateGeometry(): the layout reads sizeHint(), which would otherwise still
    // use the old label's width.
    _label.prepare(look().label, labelStyle().font());
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const {
    const TextStyle label = labelStyle();
    // Left padding, dot, gap, label, right padding. A label 90 wide gives 40 + 8 + 8 + 90 = 146,
    // and with the bleed on both sides the widget is 194 wide.
    const qreal width = 2 * style().paddingX + style().dot + style().dotGap + _label.width();
    const qreal height = 2 * style().paddingY + std::max(style().dot, label.lineHeight());
    // Rounded up so that a fraction of a pixel does not cut into the label; the bleed is added
    // after that and stays whole.
    return {static_cast<int>(std::ceil(width)) + 2 * style().bleed,
            static_cast<int>(std::ceil(height)) + 2 * style().bleed};
}

QRectF StatusPill::capsuleRect() const {
    const int bleed = style().bleed;
    // The inverse of the bleed added in sizeHint(): the space left around the capsule is where its
    // glow is painted, since a widget cannot paint outside its own rectangle.
    return QRectF(rect()).adjusted(bleed, bleed, -bleed, -bleed);
}

void StatusPill::paintEvent(QPaintEvent*) {
    const Look look = this->look();
    const bool upState = _state == VpnConnectionState::connected;
    // Connected here means connected and healthy. While connecting, both this and the warning flag
    // are false, so the border stays the theme's although the dot has the warning colour.
    const bool connected = upState && !HealthLook::of(_health).isWarning();
    const bool warning = upState && !connected;
    const QRectF capsule = capsuleRect();
    // A capsule: the corners never round more than half the height.
    const qreal radius = std::min(style().radius, capsule.height() / 2);
    const qreal ratio = devicePixelRatioF();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card goes first, as dot and label are painted on top of it.
    CardBox::paintBox(
        painter, capsule,
        pillCard(connected, warning ? std::optional(look.color) : std::nullopt, radius), &_glows);

    const QRectF content =
        capsule.adjusted(style().paddingX, style().paddingY, -style().paddingX, -style().paddingY);
    const QRectF dot(content.left(), content.center().y() - style().dot / 2, style().dot,
                     style().dot);
    // A corner radius of half the dot's size makes the shadow round. It is drawn before the dot so
    // that the dot keeps a sharp edge.
    const GlowCache::Shadow dotGlow = _glows.roundedRectShadow(
        dot, style().dot / 2, withOpacity(look.color, style().dotGlowOpacity), style().dotGlowBlur,
        QPointF(), 0, ratio);
    painter.drawPixmap(dotGlow.topLeft, dotGlow.pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color);
    painter.drawEllipse(dot);

    // Takes what is left of the content after dot and gap. At the hinted width of 194 the content
    // runs from 44 to 150 and the dot from 44 to 52, so the label gets 60 to 150, the 90 it was
    // measured with.
    const QRectF label(dot.right() + style().dotGap, content.top(),
                       content.right() - dot.right() - style().dotGap, content.height());
    // Shaped once per look: the pill repaints with every breath of the orb it overlaps.
    painter.setPen(labelStyle().color());
    _label.drawIn(painter, label);
}
