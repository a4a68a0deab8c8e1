#pragma once

#include <vector>

#include <QWidget>

class SettingsToggle;

// The fourth view of the home screen: two groups of fixed switches and, at the bottom, the
// logo, the product and version line and the WireGuard credit. Nothing here is stored; a
// press on a switch leaves it where it is.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 32;
    static constexpr const char* kCredit = "Powered by WireGuard\u00AE";

    explicit SettingsView(QWidget* parent);

    const std::vector<SettingsToggle*>& toggles() const { return _toggles; }

private:
    QWidget* makeFooter();

    std::vector<SettingsToggle*> _toggles;
};
