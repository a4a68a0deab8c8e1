/*
 * Builds, blends and compares the set of nine application colours. The members are const, so lerp
 * changes nothing in place: it returns a new set in which lerpColor has blended each pair. A new
 * colour has to be added to the constructor, dark, lerp and operator== together to take part in
 * all of them.
 */
#include "app/theme/app_colors_extension.h"

#include <algorithm>
#include <cmath>

#include "quillmere/brand/brand_palette.h"

// All parameters have one type, so two swapped arguments compile without complaint; dark and lerp
// must pass them in exactly this order.
AppColorsExtension::AppColorsExtension(QColor success, QColor warning, QColor danger,
                                       QColor textMuted, QColor cardBackground, QColor cardBorder,
                                       QColor gradientStart, QColor gradientEnd,
                                       QColor sidebarBackground)
    : success(success)
    , warning(warning)
    , danger(danger)
    , textMuted(textMuted)
    , cardBackground(cardBackground)
    , cardBorder(cardBorder)
    , gradientStart(gradientStart)
    , gradientEnd(gradientEnd)
    , sidebarBackground(sidebarBackground) {}

AppColorsExtension AppColorsExtension::dark() {
    using namespace BrandPalette;
    return AppColorsExtension(QColor::fromRgba(0xFF10B981), QColor::fromRgba(0xFFF59E0B),
                              QColor::fromRgba(0xFFEF4444), QColor::fromRgba(0xFF7B8DB0),
                              QColor::fromRgba(kCardBackground), QColor::fromRgba(kCardBorder),
                              QColor::fromRgba(kPrimary), QColor::fromRgba(kSecondary),
                              QColor::fromRgba(kSidebarBackground));
}

AppColorsExtension AppColorsExtension::lerp(const ThemeExtension* other, double t) const {
    // A null pointer also fails the cast, so it gives a copy of this set too.
    const auto* that = dynamic_cast<const AppColorsExtension*>(other);
    if (that == nullptr) {
        return *this;
    }
    return AppColorsExtension(
        lerpColor(success, that->success, t), lerpColor(warning, that->warning, t),
        lerpColor(danger, that->danger, t), lerpColor(textMuted, that->textMuted, t),
        lerpColor(cardBackground, that->cardBackground, t),
        lerpColor(cardBorder, that->cardBorder, t),
        lerpColor(gradientStart, that->gradientStart, t),
        lerpColor(gradientEnd, that->gradientEnd, t),
        lerpColor(sidebarBackground, that->sidebarBackground, t));
}

bool AppColorsExtension::operator==(const AppColorsExtension& other) const {
    return success == other.success && warning == other.warning && danger == other.danger &&
           textMuted == other.textMuted && cardBackground == other.cardBackground &&
           cardBorder == other.cardBorder && gradientStart == other.gradientStart &&
           gradientEnd == other.gradientEnd && sidebarBackground == other.sidebarBackground;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    const auto channel = [t](int from, int to) {
        // Nothing limits t to 0..1; beyond it the value runs past the end colours and the clamp
        // holds the channel in range. Halfway from 16 to 245 is 16 + 229 * 0.5 = 130.5, which
        // lround takes to 131.
        const double value = from + (to - from) * t;
        return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()), channel(a.alpha(), b.alpha()));
}
