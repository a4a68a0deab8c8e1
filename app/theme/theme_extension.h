#pragma once

// A set of values the theme carries beside its standard slots; screens ask the theme for an
// extension by its type.
class ThemeExtension {
public:
    virtual ~ThemeExtension() = default;

protected:
    ThemeExtension() = default;
    ThemeExtension(const ThemeExtension&) = default;
    ThemeExtension& operator=(const ThemeExtension&) = default;
};
