#pragma once

#include <QColor>

// The colour roles of the application's scheme. Roles the dark palette does not name carry
// the values a Material 3 dark scheme derives for them.
struct ColorScheme {
    bool isDark = true;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor background;
    QColor onBackground;
    // Derived roles (not part of the brand palette).
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surfaceVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor shadow;
    QColor scrim;
    QColor surfaceTint;

    // The brand's dark scheme: violet and cyan on near-black blue surfaces.
    static ColorScheme dark();
};
