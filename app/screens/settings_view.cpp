/*
 * Builds a fixed settings page: a heading, two titled groups of switches made from constant
 * tables, and a footer with logo, version and credit. It is all laid out once in the constructor,
 * and nothing is loaded, saved or refreshed later. One helper turns a table into a section and
 * also records its switches in _toggles.
 */
#include "app/screens/settings_view.h"

#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/image_box.h"
#include "app/ui/text_label.h"
#include "app/widgets/common/app_version.h"
#include "app/widgets/common/product_logo.h"
#include "app/widgets/home/settings/settings_section.h"
#include "app/widgets/home/settings/settings_toggle.h"

namespace {

struct ViewStyle {
    int titleGap = 32;
    int sectionGap = 24;
    int logoSize = 40;
    int logoGap = 8;
    int creditGap = 4;
    int bottomGap = 16;
};
constexpr ViewStyle kStyle;

// Plain char pointers let the tables be constexpr; the texts become QStrings when the switches are
// built. The value is the position a switch starts in.
struct Row {
    const char* title;
    const char* subtitle;
    bool value;
};
constexpr Row kConnectionRows[] = {
    {"Auto-connect on launch", "Automatically connect to the last server", false},
    {"Kill switch", "Block internet if VPN disconnects", true},
};
constexpr Row kGeneralRows[] = {
    {"Launch at startup", "Start Quillmere when Windows starts", false},
    {"Minimize to tray", "Keep running in system tray when closed", true},
};

}  // namespace

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    const TextTheme& text = AppTheme::darkTheme().textTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(0);
    column->addWidget(new TextLabel(QStringLiteral("Settings"), text.headlineMedium, this));

    // Taking the rows as a generic reference keeps the array's length, so tables of different
    // sizes work and a new row needs no other change here.
    const auto section = [this](const char* title, const auto& rows) {
        std::vector<QWidget*> toggles;
        for (const Row& row : rows) {
            // The switches are fixed: a change is handed to an action that keeps nothing.
            auto* toggle = new SettingsToggle(
                QString::fromUtf8(row.title), QString::fromUtf8(row.subtitle), row.value,
                [](bool) {}, this);
            // Collects the switches of both sections in screen order: 0 and 1 are the Connection
            // rows, 2 and 3 the General rows. A row added to the first table moves the later
            // indices.
            _toggles.push_back(toggle);
            toggles.push_back(toggle);
        }
        return new SettingsSection(QString::fromUtf8(title), toggles, this);
    };
    column->addSpacing(kStyle.titleGap);
    column->addWidget(section("Connection", kConnectionRows));
    column->addSpacing(kStyle.sectionGap);
    column->addWidget(section("General", kGeneralRows));
    // Takes up the spare height, which pushes the footer to the bottom of the page.
    column->addStretch(1);
    column->addWidget(makeFooter());
    // Adds 16 pixels to the page's own bottom margin.
    column->addSpacing(kStyle.bottomGap);
}

QWidget* SettingsView::makeFooter() {
    const AppTheme& theme = AppTheme::darkTheme();
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(productLogo(kStyle.logoSize, footer), 0, Qt::AlignHCenter);
    column->addSpacing(kStyle.logoGap);
    const TextStyle small = theme.textTheme().labelSmall;
    // The version is read as Latin-1 and the credit below as UTF-8, so only the credit can hold
    // characters beyond Latin-1.
    column->addWidget(
        new TextLabel(QStringLiteral("Quillmere VPN  ") + QLatin1StringView(kAppVersion),
                      small.withColor(theme.colors().textMuted), footer),
        0, Qt::AlignHCenter);
    column->addSpacing(kStyle.creditGap);
    column->addWidget(new TextLabel(QString::fromUtf8(kCredit),
                                    small.withColor(theme.colorScheme().primary), footer),
                      0, Qt::AlignHCenter);
    return footer;
}
