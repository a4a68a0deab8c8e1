/*
 * Fills the dark scheme's roles from the brand palette and from fixed ARGB values. A role left out
 * would stay an invalid QColor, as the struct gives its colours no defaults.
 */
#include "app/theme/color_scheme.h"

#include "quillmere/brand/brand_palette.h"

namespace {

// fromRgba keeps the top byte as alpha, which QColor's constructor from a QRgb ignores; 0xFF1E293B
// is opaque with red 30, green 41, blue 59.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

}  // namespace

ColorScheme ColorScheme::dark() {
    ColorScheme scheme;
    scheme.isDark = true;
    scheme.primary = argb(BrandPalette::kPrimary);
    scheme.onPrimary = argb(0xFFFFFFFF);
    scheme.primaryContainer = argb(0xFF2E1065);
    scheme.onPrimaryContainer = argb(0xFFE9D5FF);
    scheme.secondary = argb(BrandPalette::kSecondary);
    scheme.onSecondary = argb(0xFF003544);
    scheme.secondaryContainer = argb(0xFF0E3A4A);
    scheme.onSecondaryContainer = argb(0xFFB2EBF2);
    scheme.tertiary = argb(BrandPalette::kTertiary);
    scheme.onTertiary = argb(0xFFFFFFFF);
    // Same value as danger in AppColorsExtension::dark(), written out separately in both places.
    scheme.error = argb(0xFFEF4444);
    scheme.onError = argb(0xFFFFFFFF);
    // AppTheme::_buildTheme takes the scaffold background from this role, not from background.
    scheme.surface = argb(BrandPalette::kSurface);
    scheme.onSurface = argb(0xFFE2E8F0);
    scheme.onSurfaceVariant = argb(0xFF94A3B8);
    scheme.outline = argb(0xFF1E293B);
    scheme.outlineVariant = argb(0xFF1E1E3A);
    scheme.background = argb(0xFF121212);
    scheme.onBackground = argb(0xFFFFFFFF);
    // Material 3's baseline dark values for the roles the palette leaves open.
    scheme.tertiaryContainer = argb(0xFF633B48);
    scheme.onTertiaryContainer = argb(0xFFFFD8E4);
    scheme.errorContainer = argb(0xFF8C1D18);
    scheme.onErrorContainer = argb(0xFFF9DEDC);
    scheme.surfaceVariant = argb(0xFF49454F);
    scheme.inverseSurface = argb(0xFFE6E1E5);
    scheme.onInverseSurface = argb(0xFF313033);
    scheme.inversePrimary = argb(0xFF6750A4);
    scheme.shadow = argb(0xFF000000);
    scheme.scrim = argb(0xFF000000);
    // Copied from primary, so it has to follow that assignment.
    scheme.surfaceTint = scheme.primary;
    return scheme;
}
