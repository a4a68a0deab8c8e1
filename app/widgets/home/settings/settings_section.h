#pragma once

#include <vector>

#include <QString>
#include <QWidget>

// A titled group of settings rows in one card, without dividers between the rows.
class SettingsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitleGap = 8;

    // The rows become children of the section's card.
    SettingsSection(const QString& title, const std::vector<QWidget*>& children, QWidget* parent);
};
