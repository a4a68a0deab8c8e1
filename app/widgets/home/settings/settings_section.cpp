/*
 * Builds the section once, in its constructor: the title, a gap, then a card stacking the given
 * rows in order.
 */
#include "app/widgets/home/settings/settings_section.h"

#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/card_box.h"
#include "app/ui/text_label.h"

SettingsSection::SettingsSection(const QString& title, const std::vector<QWidget*>& children,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextLabel(title, AppTheme::darkTheme().textTheme().titleMedium, this));
    column->addSpacing(kTitleGap);
    auto* card = new CardBox(this);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (QWidget* child : children) {
        // The card now owns the row and deletes it with itself, so callers must not delete it
        // separately.
        child->setParent(card);
        rows->addWidget(child);
    }
    // Rows such as SettingsToggle bring their own padding.
    card->setPadding(QMargins());
    column->addWidget(card);
}
