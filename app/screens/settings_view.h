#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "app/providers/settings_store.h"

class ActionButton;
class CustomDnsRow;
class DiagnosticsService;
class QScrollArea;
class ErrorBanner;
class SettingsToggle;
class TextLabel;

// Without a tray the window minimises on close, so it is never hidden beyond reach.
inline constexpr const char* kSettingsNoTraySubtitle =
    "No system tray here: closing the window minimises it to the taskbar";

// The fourth view of the home screen: two groups of switches and, at the bottom, the logo, the
// product and version line and the WireGuard credit. The switches show the user's settings
// (the SettingsStore above this view) and change them; without a store they show the defaults.
// The page scrolls when the window is too low for it, and follows the keyboard's focus.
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
    CustomDnsRow* customDnsRow() const { return _customDns; }
    QScrollArea* scrollArea() const { return _scroll; }
    TextLabel* reportStatus() const { return _reportStatus; }
    // Where the report goes, once the user has picked a file (after the file dialog).
    void saveReportTo(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSection(const char* title, const auto& rows,
                         const std::function<QWidget*()>& makeLast = {});
    QWidget* makeCustomDnsRow();
    void toggleCustomDns(bool on);
    void submitCustomDns(const QString& text);
    void showFocused(QWidget* focused);
    QWidget* makeFooter();
    void makeReportControls();
    void placeReportControls();
    void askWhereToSaveReport();
    void refresh();

    SettingsStore* _store = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _page = nullptr;
    CustomDnsRow* _customDns = nullptr;
    std::vector<SettingsToggle*> _toggles;
    std::vector<SettingsStore::Switch> _switches;  // what each toggle shows
    ErrorBanner* _banner = nullptr;
    DiagnosticsService* _diagnostics = nullptr;
    TextLabel* _title = nullptr;
    QWidget* _reportControls = nullptr;
    ActionButton* _reportButton = nullptr;
    TextLabel* _reportStatus = nullptr;
};
