/*
 * Matches a window's title bar to the user's light or dark app setting, read from the registry on
 * each call.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

namespace quillmere::host {
namespace {

constexpr const wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";
// Older SDK headers do not name it.
constexpr DWORD kUseImmersiveDarkMode = 20;

}  // namespace

std::optional<DWORD> ReadAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type filter makes a value that is not a DWORD fail like a missing one.
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

void ApplyTitleBarTheme(HWND window) {
    const std::optional<DWORD> lightTheme = ReadAppsUseLightTheme();
    if (!lightTheme) {
        return;
    }
    // The setting names the light theme and the attribute the dark one, so the sense flips: 0
    // gives TRUE, 1 gives FALSE.
    const BOOL darkMode = *lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &darkMode, sizeof(darkMode));
}

}  // namespace quillmere::host
