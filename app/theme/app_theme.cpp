/*
 * Assembles the single dark theme: a colour scheme goes in, the text styles are derived from it,
 * and the component looks then draw on the scheme, those styles and the application colours.
 * darkTheme keeps the result in a static, so the build runs once. Styles and colours are copied
 * into the component looks, so a later change to the scheme object would not reach them.
 */
#include "app/theme/app_theme.h"

#include "app/theme/color_opacity.h"

const AppTheme& AppTheme::darkTheme() {
    // A function-local static is initialised once even when threads race to the first call.
    static const std::unique_ptr<AppTheme> theme = _buildTheme(ColorScheme::dark());
    return *theme;
}

TextTheme AppTheme::_buildTextTheme(const ColorScheme& scheme) {
    const QColor onSurface = scheme.onSurface;
    // Falls back to onSurface when the scheme leaves the variant unset, since a default-made
    // QColor is invalid.
    const QColor onSurfaceVariant =
        scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    TextTheme base = TextTheme::material3();
    TextTheme text = base;
    // Each with...() call returns a copy, so base keeps the plain scale, and size, line height and
    // spacing carry over: headlineLarge stays 32 on 40 while its weight goes from 400 to 700.
    text.headlineLarge = base.headlineLarge.withWeight(700).withColor(onSurface);
    text.headlineMedium = base.headlineMedium.withWeight(600).withColor(onSurface);
    text.titleLarge = base.titleLarge.withWeight(600).withColor(onSurface);
    text.titleMedium = base.titleMedium.withWeight(500).withColor(onSurface);
    text.titleSmall = base.titleSmall.withWeight(500).withColor(onSurface);
    text.bodyLarge = base.bodyLarge.withColor(onSurface);
    text.bodyMedium = base.bodyMedium.withColor(onSurface);
    text.bodySmall = base.bodySmall.withColor(onSurfaceVariant);
    text.labelLarge = base.labelLarge.withWeight(600).withColor(onSurface);
    text.labelMedium = base.labelMedium.withColor(onSurfaceVariant);
    text.labelSmall = base.labelSmall.withColor(onSurfaceVariant);
    return text;
}

std::unique_ptr<AppTheme> AppTheme::_buildTheme(const ColorScheme& scheme) {
    // The application colours are the dark set whatever scheme is passed in.
    auto colors = std::make_shared<const AppColorsExtension>(AppColorsExtension::dark());
    // The constructor is private and std::make_unique could not reach it, hence the plain new.
    std::unique_ptr<AppTheme> theme(new AppTheme());
    theme->_colorScheme = scheme;
    // Must come before the component looks: they read their styles through the reference below.
    theme->_textTheme = _buildTextTheme(scheme);
    const TextTheme& text = theme->_textTheme;

    theme->_appBarTheme = AppBarTheme{.background = Qt::transparent,
                                      .foreground = scheme.onSurface,
                                      .elevation = 0,
                                      .centerTitle = false,
                                      .titleStyle = text.titleLarge};
    theme->_cardTheme = CardTheme{.color = colors->cardBackground,
                                  .elevation = 0,
                                  .radius = 12,
                                  .borderColor = colors->cardBorder,
                                  .borderWidth = 1};
    // padding and minimumHeight are not named here or for the outlined button, so both keep the
    // defaults from ButtonTheme.
    theme->_elevatedButtonTheme = ButtonTheme{.background = scheme.primary,
                                              .foreground = scheme.onPrimary,
                                              .radius = 12,
                                              .borderColor = Qt::transparent,
                                              .borderWidth = 0,
                                              .textStyle = text.labelLarge};
    theme->_outlinedButtonTheme = ButtonTheme{.background = Qt::transparent,
                                              .foreground = scheme.onSurface,
                                              .radius = 12,
                                              .borderColor = colors->cardBorder,
                                              .borderWidth = 1,
                                              .textStyle = text.labelLarge};
    theme->_inputDecorationTheme =
        InputDecorationTheme{.filled = true,
                             .fillColor = colors->cardBackground,
                             .paddingHorizontal = 16,
                             .paddingVertical = 14,
                             .radius = 12,
                             .borderColor = colors->cardBorder,
                             .borderWidth = 1,
                             .focusedBorderColor = scheme.primary,
                             .focusedBorderWidth = 2,
                             .labelStyle = text.bodyMedium,
                             .hintStyle = text.bodyMedium.withColor(colors->textMuted),
                             .dense = false};
    theme->_dividerTheme = DividerTheme{.color = colors->cardBorder, .thickness = 1};
    theme->_scrollbarTheme =
        ScrollbarTheme{.thumbRadius = 4, .thumbColor = withOpacity(scheme.primary, 0.3)};
    theme->_scaffoldBackground = scheme.surface;
    // Moving empties colors, so this stays after its last use. AppTheme::colors() dereferences the
    // lookup without a null check and relies on this entry.
    theme->_extensions.push_back(std::move(colors));
    return theme;
}
