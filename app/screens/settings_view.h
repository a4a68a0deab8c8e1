#pragma once

#include <vector>

#include <QWidget>

#include "app/providers/settings_store.h"

class ActionButton;
class DiagnosticsService;
class ErrorBanner;
class SettingsToggle;
class TextLabel;

// Without a tray the window minimises on close, so it is never hidden beyond reach.
inline constexpr const char* kSettingsNoTraySubtitle =
    "No system tray here: closing the window minimises it to the taskbar";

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
    static constexpr const char* kReportLabel = "Save diagnostics report\u2026";

    explicit SettingsView(QWidget* parent);

    const std::vector<SettingsToggle*>& toggles() const { return _toggles; }
    ErrorBanner* saveBanner() const { return _banner; }
    ActionButton* reportButton() const { return _reportButton; }
    TextLabel* reportStatus() const { return _reportStatus; }
    // Where the report goes, once the user has picked a file (after the file dialog).
    void saveReportTo(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeSection(const char* title, const auto& rows);
    QWidget* makeFooter();
    void makeReportControls();
    void placeReportControls();
    void askWhereToSaveReport();
    void refresh();

    SettingsStore* _store = nullptr;
    std::vector<SettingsToggle*> _toggles;
    std::vector<SettingsStore::Switch> _switches;  // what each toggle shows
    ErrorBanner* _banner = nullptr;
    DiagnosticsService* _diagnostics = nullptr;
    TextLabel* _title = nullptr;
    QWidget* _reportControls = nullptr;
    ActionButton* _reportButton = nullptr;
    TextLabel* _reportStatus = nullptr;
};
