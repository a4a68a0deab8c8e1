/*
 * Stacks a labelled switch over a text field and a hidden error line, and passes the user's
 * actions on as signals. The owner answers through the setters. The error line's visibility
 * doubles as state: while it shows, setServersText() changes nothing, so a refused text is
 * replaced only after setError() with an empty message.
 */
#include "app/widgets/home/settings/custom_dns_row.h"

#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/announce.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/ui/toggle_switch.h"
#include "app/widgets/home/settings/settings_toggle.h"

namespace {

struct RowStyle {
    int fieldGap = 4;  // under the switch's row, above the field's floating label
    int errorGap = 4;
    int bottom = 12;
};
constexpr RowStyle kStyle;

}  // namespace

CustomDnsRow::CustomDnsRow(QWidget* parent) : QWidget(parent) {
    const AppTheme& theme = AppTheme::darkTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _toggle =
        new SettingsToggle(QString::fromUtf8(kTitle), QString::fromUtf8(kSubtitle), false, this);
    connect(_toggle, &SettingsToggle::toggled, this, &CustomDnsRow::toggled);
    column->addWidget(_toggle);

    auto* below = new QVBoxLayout();
    below->setContentsMargins(SettingsToggle::kPaddingX, kStyle.fieldGap, SettingsToggle::kPaddingX,
                              kStyle.bottom);
    below->setSpacing(0);
    _field = new TextField(this);
    _field->setLabel(QString::fromUtf8(kFieldLabel));
    _field->setHint(QString::fromUtf8(kFieldHint));
    _field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    _field->lineEdit()->setAccessibleName(QString::fromUtf8(kFieldLabel));
    connect(_field->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { emit submitted(_field->text()); });
    below->addWidget(_field);
    below->addSpacing(kStyle.errorGap);
    _error = new TextLabel(QString(), theme.textTheme().bodySmall.withColor(theme.colors().danger),
                           this);
    _error->setMode(TextLabel::Mode::wrapped);
    _error->hide();
    below->addWidget(_error);
    column->addLayout(below);
    setFocusProxy(_toggle->toggle());
}

// Does not come back as toggled(), since SettingsToggle mutes its signal during the call.
void CustomDnsRow::setValue(bool on) {
    _toggle->setValue(on);
}

void CustomDnsRow::setServersText(const QString& text) {
    if (hasError() || _field->text() == text) {
        return;
    }
    _field->setText(text);
}

void CustomDnsRow::setError(const QString& message) {
    // Compared before setText() overwrites the old message: a repeated message is not announced
    // again, but one set after a clear is.
    const bool appeared = !message.isEmpty() && message != _error->text();
    _error->setText(message);
    _error->setVisible(!message.isEmpty());
    _field->lineEdit()->setAccessibleDescription(message);
    if (appeared) {
        Announce::alert(_error);
    }
}

// Asks isHidden() rather than isVisible(), which is also false while a parent is hidden; an error
// would then seem gone whenever the surrounding page is not shown.
bool CustomDnsRow::hasError() const {
    return !_error->isHidden();
}
