/*
 * Picks the box colours and border for a row's selection and hover, and blends two such looks for
 * the frames between them. ServerListTileState compares these looks to decide whether a move is
 * due.
 */
#include "app/widgets/home/servers/server_list_tile_look.h"

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"

namespace {

constexpr qreal kSelectedFillOpacity = 0.18;
constexpr qreal kSelectedBorderOpacity = 0.60;
constexpr qreal kSelectedBorderWidth = 1.5;
constexpr qreal kHoveredFillOpacity = 0.85;

}  // namespace

ServerListTileLook ServerListTileLook::of(bool isSelected, bool isHovered, const AppTheme& theme) {
    const AppColorsExtension& colors = theme.colors();
    const QColor primary = theme.colorScheme().primary;
    // Selection wins over hover, so moving the pointer over a selected row yields an equal look
    // and starts no animation.
    if (isSelected) {
        return {withOpacity(primary, kSelectedFillOpacity),
                withOpacity(primary, kSelectedBorderOpacity), kSelectedBorderWidth,
                withOpacity(primary, kSelectedGlowOpacity)};
    }
    const QColor fill =
        isHovered ? withOpacity(colors.cardBackground, kHoveredFillOpacity) : colors.cardBackground;
    // The glow fades out in the glow's own colour rather than through black.
    return {fill, colors.cardBorder, 1, withOpacity(primary, 0)};
}

ServerListTileLook ServerListTileLook::lerp(const ServerListTileLook& from,
                                            const ServerListTileLook& to, qreal t) {
    // The width isn't clamped, so t should stay within 0 and 1. Halfway from 1 to 1.5 it gives
    // 1.25.
    return {lerpColor(from.fill, to.fill, t), lerpColor(from.border, to.border, t),
            from.borderWidth + (to.borderWidth - from.borderWidth) * t,
            lerpColor(from.glow, to.glow, t)};
}
