/*
 * Supplies the plain type scale; AppTheme::_buildTextTheme copies it and changes weights and
 * colours for the dark look. The initialisers name the members in the order TextTheme declares
 * them, which C++ requires.
 */
#include "app/theme/text_theme.h"

TextTheme TextTheme::material3() {
    // Alpha 0xDD is 221 of 255, about 0.87.
    const QColor base = QColor::fromRgba(0xDD000000);
    // size, line height, letter spacing, weight
    return TextTheme{
        .displayLarge = TextStyle(57, 64, -0.25, 400, base),
        .displayMedium = TextStyle(45, 52, 0, 400, base),
        .displaySmall = TextStyle(36, 44, 0, 400, base),
        .headlineLarge = TextStyle(32, 40, 0, 400, base),
        .headlineMedium = TextStyle(28, 36, 0, 400, base),
        .headlineSmall = TextStyle(24, 32, 0, 400, base),
        .titleLarge = TextStyle(22, 28, 0, 400, base),
        .titleMedium = TextStyle(16, 24, 0.15, 500, base),
        .titleSmall = TextStyle(14, 20, 0.1, 500, base),
        .bodyLarge = TextStyle(16, 24, 0.5, 400, base),
        .bodyMedium = TextStyle(14, 20, 0.25, 400, base),
        .bodySmall = TextStyle(12, 16, 0.4, 400, base),
        .labelLarge = TextStyle(14, 20, 0.1, 500, base),
        .labelMedium = TextStyle(12, 16, 0.5, 500, base),
        .labelSmall = TextStyle(11, 16, 0.5, 500, base),
    };
}
