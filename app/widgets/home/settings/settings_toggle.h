#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class ToggleSwitch;

// One row of a settings group: title and subtitle on the left, a switch on the right.
class SettingsToggle : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 12;
    static constexpr int kSubtitleGap = 2;

    SettingsToggle(const QString& title, const QString& subtitle, bool value,
                   std::function<void(bool)> onChanged, QWidget* parent);

    ToggleSwitch* toggle() const { return _switch; }

private:
    ToggleSwitch* _switch = nullptr;
};
