#pragma once

#include <windows.h>

#include <optional>

namespace quillmere::host {

// The user's "AppsUseLightTheme" value, or nothing when it cannot be read.
std::optional<DWORD> ReadAppsUseLightTheme();

// Makes the title bar dark when the user's apps use the dark mode, light otherwise; leaves it
// unchanged when the setting cannot be read.
void ApplyTitleBarTheme(HWND window);

}  // namespace quillmere::host
