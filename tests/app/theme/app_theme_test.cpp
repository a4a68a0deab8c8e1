/*
 * Pins the dark theme to literal values: brand colours, component themes and the type scale,
 * mostly as tables walked by one loop. The tests all read the one shared theme object from
 * darkTheme(), so none of them builds its own. The later tests cover blending of the colour
 * extension and the lookup of extensions by type.
 */
#include "app/theme/app_theme.h"

#include <gtest/gtest.h>

namespace {

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would replace with
// full opacity. The half-transparent 0xDD000000 in the type scale depends on it.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

TEST(AppThemeTest, DarkThemeIsBuiltOnceAndReadTwiceAsTheSameObject) {
    const AppTheme& first = AppTheme::darkTheme();
    const AppTheme& second = AppTheme::darkTheme();
    // Addresses are compared, not values: an equal but rebuilt theme would fail here.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first.colors(), &second.colors());
}

TEST(AppThemeTest, SchemeAndExtensionCarryTheBrandColours) {
    const AppTheme& theme = AppTheme::darkTheme();
    const ColorScheme& scheme = theme.colorScheme();
    const struct {
        QColor actual;
        QRgb expected;
    } cases[] = {
        {scheme.primary, 0xFF7C3AED},
        {scheme.onPrimary, 0xFFFFFFFF},
        {scheme.secondary, 0xFF06B6D4},
        {scheme.tertiary, 0xFFA855F7},
        {scheme.error, 0xFFEF4444},
        {scheme.surface, 0xFF08081A},
        {scheme.onSurface, 0xFFE2E8F0},
        {scheme.onSurfaceVariant, 0xFF94A3B8},
        {scheme.outline, 0xFF1E293B},
        {scheme.background, 0xFF121212},
        {theme.colors().success, 0xFF10B981},
        {theme.colors().warning, 0xFFF59E0B},
        {theme.colors().danger, 0xFFEF4444},
        {theme.colors().textMuted, 0xFF7B8DB0},
        {theme.colors().cardBackground, 0xFF0D1B3E},
        {theme.colors().cardBorder, 0xFF1A2F5A},
        {theme.colors().gradientStart, 0xFF7C3AED},
        {theme.colors().gradientEnd, 0xFF06B6D4},
        {theme.colors().sidebarBackground, 0xFF0A1020},
        {theme.scaffoldBackground(), 0xFF08081A},
    };
    for (const auto& c : cases) {
        // The rows carry no names, so a failure prints the actual colour to help find the row.
        EXPECT_EQ(c.actual, argb(c.expected)) << c.actual.name(QColor::HexArgb).toStdString();
    }
}

TEST(AppThemeTest, ComponentThemesHoldTheValuesScreensRelyOn) {
    const AppTheme& theme = AppTheme::darkTheme();
    const InputDecorationTheme& input = theme.inputDecorationTheme();
    EXPECT_EQ(input.fillColor, argb(0xFF0D1B3E));
    EXPECT_EQ(input.borderColor, argb(0xFF1A2F5A));
    EXPECT_EQ(input.borderWidth, 1);
    EXPECT_EQ(input.focusedBorderColor, argb(0xFF7C3AED));
    EXPECT_EQ(input.focusedBorderWidth, 2);
    EXPECT_EQ(input.radius, 12);
    EXPECT_EQ(input.paddingHorizontal, 16);
    EXPECT_EQ(input.paddingVertical, 14);
    EXPECT_EQ(input.hintStyle.color(), argb(0xFF7B8DB0));
    // Compared with the text theme's own entry instead of literals; the numbers of bodyMedium are
    // pinned once, in the type scale test.
    EXPECT_EQ(input.labelStyle, theme.textTheme().bodyMedium);

    EXPECT_EQ(theme.cardTheme().color, argb(0xFF0D1B3E));
    EXPECT_EQ(theme.cardTheme().radius, 12);
    EXPECT_EQ(theme.cardTheme().borderColor, argb(0xFF1A2F5A));
    EXPECT_EQ(theme.elevatedButtonTheme().background, argb(0xFF7C3AED));
    EXPECT_EQ(theme.elevatedButtonTheme().textStyle, theme.textTheme().labelLarge);
    EXPECT_EQ(theme.outlinedButtonTheme().borderColor, argb(0xFF1A2F5A));
    EXPECT_EQ(theme.dividerTheme().color, argb(0xFF1A2F5A));
    EXPECT_EQ(theme.dividerTheme().thickness, 1);
    EXPECT_EQ(theme.scrollbarTheme().thumbRadius, 4);
    // rgb() reports full opacity whatever the alpha is, so this line checks only the hue channels
    // and the next one the transparency.
    EXPECT_EQ(theme.scrollbarTheme().thumbColor.rgb(), QColor(0x7C, 0x3A, 0xED).rgb());
    // The tolerance leaves room for an alpha stored in 8 bits: 0.3 of 255 is 76.5, and both 76/255
    // and 77/255 lie about 0.00196 from 0.3.
    EXPECT_NEAR(theme.scrollbarTheme().thumbColor.alphaF(), 0.3, 0.002);
    EXPECT_EQ(theme.appBarTheme().titleStyle, theme.textTheme().titleLarge);
}

TEST(AppThemeTest, TextThemeIsTheTypeScaleWithTheThemesWeightsAndColours) {
    const TextTheme& text = AppTheme::darkTheme().textTheme();
    const QColor onSurface = argb(0xFFE2E8F0);
    const QColor variant = argb(0xFF94A3B8);
    // Three small styles use the muted variant colour and displayLarge uses a translucent black;
    // the other rows use onSurface.
    const struct {
        const char* name;
        TextStyle style;
        qreal size, lineHeight, spacing;
        int weight;
        QColor color;
    } cases[] = {
        {"headlineLarge", text.headlineLarge, 32, 40, 0, 700, onSurface},
        {"headlineMedium", text.headlineMedium, 28, 36, 0, 600, onSurface},
        {"titleLarge", text.titleLarge, 22, 28, 0, 600, onSurface},
        {"titleMedium", text.titleMedium, 16, 24, 0.15, 500, onSurface},
        {"titleSmall", text.titleSmall, 14, 20, 0.1, 500, onSurface},
        {"bodyLarge", text.bodyLarge, 16, 24, 0.5, 400, onSurface},
        {"bodyMedium", text.bodyMedium, 14, 20, 0.25, 400, onSurface},
        {"bodySmall", text.bodySmall, 12, 16, 0.4, 400, variant},
        {"labelLarge", text.labelLarge, 14, 20, 0.1, 600, onSurface},
        {"labelMedium", text.labelMedium, 12, 16, 0.5, 500, variant},
        {"labelSmall", text.labelSmall, 11, 16, 0.5, 500, variant},
        {"displayLarge", text.displayLarge, 57, 64, -0.25, 400, argb(0xDD000000)},
    };
    for (const auto& c : cases) {
        // Adds the style's name to each failure inside the loop body, since the checks themselves
        // show only numbers.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.style.size(), c.size);
        EXPECT_EQ(c.style.lineHeight(), c.lineHeight);
        EXPECT_DOUBLE_EQ(c.style.letterSpacing(), c.spacing);
        EXPECT_EQ(c.style.weight(), c.weight);
        EXPECT_EQ(c.style.color(), c.color);
        EXPECT_EQ(c.style.family(), "Inter");
    }
}

TEST(AppColorsExtensionTest, LerpGivesTheEndsAtZeroAndOneAndTheMiddleBetween) {
    const AppColorsExtension& dark = AppTheme::darkTheme().colors();
    // All four channels are zero, alpha included, so a blend towards it leaves each channel at (1
    // - t) of the dark value.
    const QColor black(0, 0, 0, 0);
    const AppColorsExtension clear(black, black, black, black, black, black, black, black, black);

    // The receiver is the end at 0 and the argument the end at 1; swapping them would fail both
    // lines.
    EXPECT_EQ(dark.lerp(&clear, 0), dark);
    EXPECT_EQ(dark.lerp(&clear, 1), clear);
    const AppColorsExtension half = dark.lerp(&clear, 0.5);
    // Red 16 gives 8, green 185 gives 92.5 and so 93 (0x5D), blue 129 gives 64.5 and so 65 (0x41),
    // and alpha 255 gives 127.5 and so 128 (0x80).
    EXPECT_EQ(half.success, QColor(0x08, 0x5D, 0x41, 0x80));  // 0x10B981 halved, rounded
    EXPECT_EQ(half.sidebarBackground, QColor(0x05, 0x08, 0x10, 0x80));
}

// Unrelated to AppColorsExtension; it serves as a wrong blend target and as a type the theme does
// not hold.
class ForeignExtension : public ThemeExtension {};

TEST(AppColorsExtensionTest, LerpWithAForeignExtensionReturnsTheReceiver) {
    const AppColorsExtension& dark = AppTheme::darkTheme().colors();
    const ForeignExtension foreign;
    // At 0.5 a real blend would differ from dark, so equality shows that nothing was mixed in.
    EXPECT_EQ(dark.lerp(&foreign, 0.5), dark);
    EXPECT_EQ(dark.lerp(nullptr, 0.5), dark);
}

TEST(AppThemeTest, ExtensionLookupFindsTheColoursAndNothingForOtherTypes) {
    const AppTheme& theme = AppTheme::darkTheme();
    EXPECT_NE(theme.extension<AppColorsExtension>(), nullptr);
    // A type the theme lacks gives null, so callers of the lookup have to expect it.
    EXPECT_EQ(theme.extension<ForeignExtension>(), nullptr);
}

}  // namespace
