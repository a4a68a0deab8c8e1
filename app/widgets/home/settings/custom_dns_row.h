#pragma once

#include <QString>
#include <QWidget>

class SettingsToggle;
class TextField;
class TextLabel;

// "Use custom DNS servers": a settings row with its switch, and under it the field for the
// addresses with the reason a text was refused beneath. A press on the switch is told by
// toggled(), a finished edit (Enter, or the focus leaving) by submitted(); the owner decides the
// values shown and the error.
class CustomDnsRow : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Use custom DNS servers";
    static constexpr const char* kSubtitle = "Replace the server's DNS at the next connect";
    static constexpr const char* kFieldLabel = "DNS servers";
    static constexpr const char* kFieldHint = "Up to four, e.g. 9.9.9.9, 2620:fe::fe";

    explicit CustomDnsRow(QWidget* parent);

    SettingsToggle* toggleRow() const { return _toggle; }
    TextField* field() const { return _field; }
    TextLabel* errorLabel() const { return _error; }

    void setValue(bool on);
    // Leaves a text the user is still correcting as it is.
    void setServersText(const QString& text);
    // An empty message hides the line.
    void setError(const QString& message);
    bool hasError() const;

signals:
    void toggled(bool on);
    void submitted(const QString& text);

private:
    SettingsToggle* _toggle = nullptr;
    TextField* _field = nullptr;
    TextLabel* _error = nullptr;
};
