/*
 * Paints a pressable row of icon and label whose colours follow from three flags: selected,
 * destructive and hovered. lookOf alone turns the flags into colours. refreshLook gives its
 * background to the tween as a new target, while paintEvent takes the icon and label colours from
 * it directly, so the background fades and the others switch at once. A change of selection or
 * hover has to go through refreshLook, or the background keeps its old target.
 */
#include "app/widgets/home/nav/nav_item.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_painter.h"
#include "app/ui/text_label.h"
#include "app/ui/tween.h"

namespace {

TextStyle labelStyle(const NavItem::Look& look) {
    return AppTheme::darkTheme()
        .textTheme()
        .bodyMedium.withSize(NavItem::style().labelSize)
        .withWeight(look.labelWeight)
        .withColor(look.label);
}

}  // namespace

const NavItem::Style& NavItem::style() {
    static const Style kStyle;
    return kStyle;
}

NavItem::Look NavItem::lookOf(bool isSelected, bool isDestructive, bool hovered) {
    const AppTheme& theme = AppTheme::darkTheme();
    const AppColorsExtension& colors = theme.colors();
    const QColor accent = isDestructive ? colors.danger : theme.colorScheme().primary;
    // Selection comes before hover: a selected item looks the same with the pointer over it.
    if (isSelected) {
        const QColor onPrimary = theme.colorScheme().onPrimary;
        return {accent, onPrimary, onPrimary, style().selectedWeight};
    }
    // Transparent in the accent's own colour, so the fade never passes through black.
    const QColor background = withOpacity(accent, hovered ? style().hoverOpacity : 0);
    // Icon and label share one muted colour here, and hover shows only in the background; on an
    // ordinary item hover changes the label's colour too.
    if (isDestructive) {
        const QColor muted = withOpacity(colors.danger, style().mutedDangerOpacity);
        return {background, muted, muted, style().weight};
    }
    const QColor label = hovered ? theme.colorScheme().onSurface : colors.textMuted;
    return {background, colors.textMuted, label, style().weight};
}

NavItem::NavItem(char16_t icon, QString label, bool isSelected, std::function<void()> onTap,
                 bool isDestructive, QWidget* parent)
    : Pressable(parent)
    , _icon(icon)
    , _label(std::move(label))
    , _isSelected(isSelected)
    , _isDestructive(isDestructive) {
    setOnPressed(std::move(onTap));
    setAccessibleName(_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starting from the look for the given selection means that an item built as selected has its
    // accent background at once, without fading in.
    _background = new Tween(this, lookOf(_isSelected, _isDestructive, false).background);
}

// An unchanged selection still repaints, but leaves the tween's target alone.
void NavItem::setSelected(bool selected) {
    if (selected == _isSelected) {
        update();
        return;
    }
    _isSelected = selected;
    refreshLook();
}

void NavItem::refreshLook() {
    _background->setTarget(lookOf(_isSelected, _isDestructive, hovered()).background);
    update();
}

// The argument is not used because refreshLook asks hovered() itself, so hovered() must already
// give the new value when this is called.
void NavItem::hoverChanged(bool) {
    refreshLook();
}

// The outer padding belongs to the widget but not to the painted box, so stacked items show a gap
// even without layout spacing.
QRectF NavItem::boxRect() const {
    return QRectF(rect()).adjusted(style().outerPaddingX, style().outerPaddingY,
                                   -style().outerPaddingX, -style().outerPaddingY);
}

QPainterPath NavItem::shape() const {
    QPainterPath path;
    path.addRoundedRect(boxRect(), style().radius, style().radius);
    return path;
}

QSize NavItem::sizeHint() const {
    // Measured with the selected look whatever the real state, so the height is the same for both
    // and rows do not shift when the selection moves.
    const qreal content =
        std::max(style().iconSize, labelStyle(lookOf(true, _isDestructive, false)).lineHeight());
    const qreal height = 2 * (style().outerPaddingY + style().paddingY) + content;
    return {200, static_cast<int>(std::ceil(height))};
}

void NavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = lookOf(_isSelected, _isDestructive, hovered());
    const QRectF box = boxRect();
    // The colour comes from the tween and not from look.background, which is the end value and
    // would skip the fade.
    painter.fillPath(shape(), _background->color());

    const QRectF content =
        box.adjusted(style().paddingX, style().paddingY, -style().paddingX, -style().paddingY);
    IconPainter::paint(painter,
                       QPointF(content.left() + style().iconSize / 2, content.center().y()), _icon,
                       style().iconSize, look.icon);
    // The label's left edge moves right by icon and gap, and the width loses the same amount, so
    // the right edge stays at the inner padding.
    const QRectF labelRect(content.left() + style().iconSize + style().gap, content.top(),
                           content.width() - style().iconSize - style().gap, content.height());
    drawStyledText(painter, labelRect, _label, labelStyle(look));
    // Drawn last, so that the background does not cover the ring.
    FocusRing::paint(painter, focusVisible(), box, style().radius);
}
