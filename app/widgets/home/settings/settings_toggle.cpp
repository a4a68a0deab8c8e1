/*
 * Lays out a title and subtitle beside a switch and reports the user's changes through toggled().
 * setValue() raises a flag around the change, and the handler connected in the constructor stays
 * silent while it is up, so an owner may set values from its own toggled() handler without a loop.
 */
#include "app/widgets/home/settings/settings_toggle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/text_label.h"
#include "app/ui/toggle_switch.h"

SettingsToggle::SettingsToggle(const QString& title, const QString& subtitle, bool checked,
                               QWidget* parent)
    : QWidget(parent) {
    const TextTheme& text = AppTheme::darkTheme().textTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    row->setSpacing(0);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(new TextLabel(title, text.bodyMedium, this));
    column->addSpacing(kSubtitleGap);
    _subtitle = new TextLabel(subtitle, text.bodySmall, this);
    _subtitle->setMode(TextLabel::Mode::elided);
    column->addWidget(_subtitle);
    // The stretch of 1 gives the texts all spare width and keeps the switch at the right edge.
    row->addLayout(column, 1);
    _switch = new ToggleSwitch(checked, this);
    // A press, a key or a screen reader's toggle is the user's wish; a value set from the
    // store is not.
    connect(_switch, &ToggleSwitch::toggled, this, [this](bool value) {
        if (!_settingValue) {
            emit toggled(value);
        }
    });
    _switch->setAccessibleName(title);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
}

void SettingsToggle::setValue(bool value) {
    // Works because the handler runs directly inside setChecked(); a queued connection would run
    // after the flag is down.
    _settingValue = true;
    _switch->setChecked(value);
    _settingValue = false;
}

void SettingsToggle::setSubtitle(const QString& subtitle) {
    _subtitle->setText(subtitle);
}

QString SettingsToggle::subtitle() const {
    return _subtitle->text();
}
