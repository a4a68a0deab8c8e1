#pragma once

#include <QColor>

#include "app/theme/theme_extension.h"

// The application's own colours: connection states, cards, the sidebar. Immutable; the theme
// carries one instance that screens read through AppTheme::colors().
class AppColorsExtension : public ThemeExtension {
public:
    AppColorsExtension(QColor success, QColor warning, QColor danger, QColor textMuted,
                       QColor cardBackground, QColor cardBorder, QColor gradientStart,
                       QColor gradientEnd, QColor sidebarBackground);

    // The instance the dark theme carries.
    static AppColorsExtension dark();

    // Every colour moved linearly (per channel) towards other's at t; a foreign extension
    // gives this one unchanged.
    AppColorsExtension lerp(const ThemeExtension* other, double t) const;

    bool operator==(const AppColorsExtension& other) const;

    const QColor success;            // connected; low server load
    const QColor warning;            // connecting, disconnecting; medium load
    const QColor danger;             // errors, high load, sign-out
    const QColor textMuted;          // secondary texts, captions, inactive icons
    const QColor cardBackground;     // cards, panels, input fields
    const QColor cardBorder;         // card borders, dividers
    const QColor gradientStart;      // carried for completeness (equals primary)
    const QColor gradientEnd;        // carried for completeness (equals secondary)
    const QColor sidebarBackground;  // sidebar, the darkest panel
};

// Linear interpolation of each ARGB channel, rounded like the toolkit's colour lerp.
QColor lerpColor(const QColor& a, const QColor& b, double t);
