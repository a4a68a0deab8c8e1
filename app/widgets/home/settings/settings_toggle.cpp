/*
 * Lays out one settings row and hands the change callback straight to the switch, keeping no copy
 * of the value itself.
 */
#include "app/widgets/home/settings/settings_toggle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/text_label.h"
#include "app/ui/toggle_switch.h"

SettingsToggle::SettingsToggle(const QString& title, const QString& subtitle, bool value,
                               std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent) {
    const TextTheme& text = AppTheme::darkTheme().textTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    row->setSpacing(0);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(new TextLabel(title, text.bodyMedium, this));
    column->addSpacing(kSubtitleGap);
    auto* sub = new TextLabel(subtitle, text.bodySmall, this);
    // A long subtitle is shortened instead of forcing the row wider.
    sub->setMode(TextLabel::Mode::elided);
    column->addWidget(sub);
    // The text takes all spare width, which holds the switch at the right edge.
    row->addLayout(column, 1);
    _switch = new ToggleSwitch(value, std::move(onChanged), this);
    // The title is a separate label, so without this a screen reader would find the switch
    // unnamed.
    _switch->setAccessibleName(title);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
}
