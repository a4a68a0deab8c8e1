#include "app/screens/settings_view.h"

#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/image_box.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_label.h"
#include "app/ui/toggle_switch.h"
#include "app/widgets/common/app_version.h"
#include "app/widgets/common/product_logo.h"
#include "app/widgets/home/dashboard/error_banner.h"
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
    int bannerGap = 16;
};
constexpr ViewStyle kStyle;

using Switch = SettingsStore::Switch;

struct Row {
    const char* title;
    const char* subtitle;
    Switch which;
};
constexpr Row kConnectionRows[] = {
    {"Auto-connect on launch", "Automatically connect to the last server", Switch::autoConnect},
    {"Kill switch", "Block internet if VPN disconnects", Switch::killSwitch},
};
constexpr Row kGeneralRows[] = {
    {"Launch at startup", "Start Quillmere when Windows starts", Switch::launchAtStartup},
    {"Minimize to tray", SettingsView::kTraySubtitle, Switch::minimizeToTray},
    {"Notifications", "Show a desktop notification when the connection changes",
     Switch::notifications},
};

}  // namespace

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    _store = StateScope::watch<SettingsStore>(this, [this] { refresh(); });
    const TextTheme& text = AppTheme::darkTheme().textTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(0);
    column->addWidget(new TextLabel(QStringLiteral("Settings"), text.headlineMedium, this));
    column->addSpacing(kStyle.titleGap);

    // Shown only while the last save failed; Retry writes everything again.
    auto* bannerBox = new QWidget(this);
    auto* bannerColumn = new QVBoxLayout(bannerBox);
    bannerColumn->setContentsMargins(0, 0, 0, kStyle.bannerGap);
    _banner = new ErrorBanner(bannerBox);
    connect(_banner, &ErrorBanner::retryRequested, this, [this] {
        if (_store != nullptr) {
            _store->retrySave();
        }
    });
    bannerColumn->addWidget(_banner);
    bannerBox->setVisible(false);
    column->addWidget(bannerBox);

    column->addWidget(makeSection("Connection", kConnectionRows));
    column->addSpacing(kStyle.sectionGap);
    column->addWidget(makeSection("General", kGeneralRows));
    column->addStretch(1);
    column->addWidget(makeFooter());
    column->addSpacing(kStyle.bottomGap);
    refresh();
}

QWidget* SettingsView::makeSection(const char* title, const auto& rows) {
    std::vector<QWidget*> toggles;
    for (const Row& row : rows) {
        auto* toggle =
            new SettingsToggle(QString::fromUtf8(row.title), QString::fromUtf8(row.subtitle),
                               SettingsStore::defaultValue(row.which), this);
        connect(toggle, &SettingsToggle::toggled, this, [this, which = row.which](bool value) {
            if (_store != nullptr) {
                _store->setValue(which, value);
            }
        });
        _toggles.push_back(toggle);
        _switches.push_back(row.which);
        toggles.push_back(toggle);
    }
    return new SettingsSection(QString::fromUtf8(title), toggles, this);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An entry removed by hand, or a tray host that came or went, shows when the view does.
    if (_store != nullptr) {
        _store->refreshFromSystem();
    }
}

void SettingsView::refresh() {
    if (_store == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < _toggles.size(); ++i) {
        _toggles[i]->setValue(_store->value(_switches[i]));
        if (_switches[i] == Switch::minimizeToTray) {
            _toggles[i]->setSubtitle(
                QString::fromUtf8(_store->trayAvailable() ? kTraySubtitle : kNoTraySubtitle));
        }
    }
    const std::optional<std::string>& failure = _store->saveError();
    _banner->setMessage(failure ? QString::fromStdString(*failure) : QString());
    _banner->parentWidget()->setVisible(failure.has_value());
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
