#pragma once

#include <memory>
#include <vector>

#include <QColor>

#include "app/theme/app_colors_extension.h"
#include "app/theme/color_scheme.h"
#include "app/theme/component_themes.h"
#include "app/theme/text_theme.h"
#include "app/theme/theme_extension.h"

// The application's one look. darkTheme() is built on its first read and is the same object
// for the life of the process; everything in it is read-only.
class AppTheme {
public:
    static const AppTheme& darkTheme();

    const ColorScheme& colorScheme() const { return _colorScheme; }
    const TextTheme& textTheme() const { return _textTheme; }
    const QColor& scaffoldBackground() const { return _scaffoldBackground; }
    bool useMaterial3() const { return true; }
    const AppBarTheme& appBarTheme() const { return _appBarTheme; }
    const CardTheme& cardTheme() const { return _cardTheme; }
    const ButtonTheme& elevatedButtonTheme() const { return _elevatedButtonTheme; }
    const ButtonTheme& outlinedButtonTheme() const { return _outlinedButtonTheme; }
    const InputDecorationTheme& inputDecorationTheme() const { return _inputDecorationTheme; }
    const DividerTheme& dividerTheme() const { return _dividerTheme; }
    const ScrollbarTheme& scrollbarTheme() const { return _scrollbarTheme; }

    // The theme's extension of type T, or null when it carries none.
    template <typename T>
    const T* extension() const {
        for (const auto& candidate : _extensions) {
            if (const auto* found = dynamic_cast<const T*>(candidate.get())) {
                return found;
            }
        }
        return nullptr;
    }
    // The application colours; the dark theme always carries them.
    const AppColorsExtension& colors() const { return *extension<AppColorsExtension>(); }

    AppTheme(const AppTheme&) = delete;
    AppTheme& operator=(const AppTheme&) = delete;

private:
    AppTheme() = default;

    static std::unique_ptr<AppTheme> _buildTheme(const ColorScheme& scheme);
    static TextTheme _buildTextTheme(const ColorScheme& scheme);

    ColorScheme _colorScheme;
    TextTheme _textTheme;
    QColor _scaffoldBackground;
    AppBarTheme _appBarTheme;
    CardTheme _cardTheme;
    ButtonTheme _elevatedButtonTheme;
    ButtonTheme _outlinedButtonTheme;
    InputDecorationTheme _inputDecorationTheme;
    DividerTheme _dividerTheme;
    ScrollbarTheme _scrollbarTheme;
    std::vector<std::shared_ptr<const ThemeExtension>> _extensions;
};
