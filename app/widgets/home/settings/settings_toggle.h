#pragma once

#include <QString>
#include <QWidget>

class TextLabel;
class ToggleSwitch;

// One row of a settings group: title and subtitle on the left, a switch on the right. A press
// on the switch is told by toggled(); the owner decides the value shown.
class SettingsToggle : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 12;
    static constexpr int kSubtitleGap = 2;

    SettingsToggle(const QString& title, const QString& subtitle, bool checked, QWidget* parent);

    ToggleSwitch* toggle() const { return _switch; }
    void setValue(bool value);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;

signals:
    void toggled(bool value);

private:
    ToggleSwitch* _switch = nullptr;
    TextLabel* _subtitle = nullptr;
    bool _settingValue = false;  // while the owner sets the value shown
};
