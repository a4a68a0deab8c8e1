#pragma once

#include <vector>

#include <QWidget>

#include "app/providers/settings_store.h"

class ErrorBanner;
class SettingsToggle;

// Without a tray the Linux window minimises on close; the Win32 host window's close is not the
// app's to hold back.
#ifdef _WIN32
inline constexpr const char* kSettingsNoTraySubtitle =
    "No system tray here: closing the window quits";
#else
inline constexpr const char* kSettingsNoTraySubtitle =
    "No system tray here: closing the window minimises it to the taskbar";
#endif

// The fourth view of the home screen: two groups of switches and, at the bottom, the logo, the
// product and version line and the WireGuard credit. The switches show the user's settings
// (the SettingsStore above this view) and change them; without a store they show the defaults.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 32;
    static constexpr const char* kCredit = "Powered by WireGuard\u00AE";
    static constexpr const char* kTraySubtitle = "Keep running in system tray when closed";
    static constexpr const char* kNoTraySubtitle = kSettingsNoTraySubtitle;

    explicit SettingsView(QWidget* parent);

    const std::vector<SettingsToggle*>& toggles() const { return _toggles; }
    ErrorBanner* saveBanner() const { return _banner; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSection(const char* title, const auto& rows);
    QWidget* makeFooter();
    void refresh();

    SettingsStore* _store = nullptr;
    std::vector<SettingsToggle*> _toggles;
    std::vector<SettingsStore::Switch> _switches;  // what each toggle shows
    ErrorBanner* _banner = nullptr;
};
