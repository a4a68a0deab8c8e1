#include "app/screens/settings_view.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "app/models/custom_dns.h"
#include "app/services/diagnostics_service.h"
#include "app/theme/app_theme.h"
#include "app/ui/action_button.h"
#include "app/ui/image_box.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/ui/themed_scroll_bar.h"
#include "app/ui/toggle_switch.h"
#include "app/widgets/common/app_version.h"
#include "app/widgets/common/product_logo.h"
#include "app/widgets/home/dashboard/error_banner.h"
#include "app/widgets/home/settings/custom_dns_row.h"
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
    int reportStatusGap = 12;
    int wheelStep = 24;
    int focusRoom = 16;  // kept above and below the focused row when scrolling to it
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
    {"Allow local network", "Reach printers and shares while traffic is blocked",
     Switch::allowLocalNetwork},
    {"Always require VPN", "Block internet whenever the VPN is not connected",
     Switch::alwaysRequireVpn},
};
constexpr Row kGeneralRows[] = {
    {"Launch at startup", "Start Quillmere when Windows starts", Switch::launchAtStartup},
    {"Minimize to tray", SettingsView::kTraySubtitle, Switch::minimizeToTray},
    {"Notifications", "Show a desktop notification when the connection changes",
     Switch::notifications},
};

// The bar stands in the page's right margin, so the cards keep their edge.
constexpr int kPageRightMargin = SettingsView::kMargin - ThemedScrollBar::kThickness;

QString qText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
    _store = StateScope::watch<SettingsStore>(this, [this] { refresh(); });
    _diagnostics = StateScope::read<DiagnosticsService>(this);
    const TextTheme& text = AppTheme::darkTheme().textTheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: it follows the focus of the rows inside it.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setVerticalScrollBar(new ThemedScrollBar(Qt::Vertical, _scroll));
    _scroll->verticalScrollBar()->setSingleStep(kStyle.wheelStep);
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAccessibleName(QStringLiteral("Settings"));
    outer->addWidget(_scroll);

    _page = new QWidget();
    _page->installEventFilter(this);
    auto* column = new QVBoxLayout(_page);
    column->setContentsMargins(kMargin, kMargin, kPageRightMargin, kMargin);
    column->setSpacing(0);
    _title = new TextLabel(QStringLiteral("Settings"), text.headlineMedium, _page);
    column->addWidget(_title);
    column->addSpacing(kStyle.titleGap);
    makeReportControls();

    // Shown only while the last save failed; Retry writes everything again.
    auto* bannerBox = new QWidget(_page);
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

    // The custom DNS row is made after the switches, so Tab reaches it in reading order.
    column->addWidget(
        makeSection("Connection", kConnectionRows, [this] { return makeCustomDnsRow(); }));
    column->addSpacing(kStyle.sectionGap);
    column->addWidget(makeSection("General", kGeneralRows));
    // Below the page's natural height the footer follows the cards; above it, it sits at the
    // bottom.
    column->addStretch(1);
    column->addWidget(makeFooter());
    column->addSpacing(kStyle.bottomGap);
    _scroll->setWidget(_page);
    // setWidget fills the page with the palette's window colour; the home frame's shows through.
    _page->setAutoFillBackground(false);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { showFocused(now); });
    refresh();
}

QWidget* SettingsView::makeSection(const char* title, const auto& rows,
                                   const std::function<QWidget*()>& makeLast) {
    std::vector<QWidget*> toggles;
    for (const Row& row : rows) {
        auto* toggle =
            new SettingsToggle(QString::fromUtf8(row.title), QString::fromUtf8(row.subtitle),
                               SettingsStore::defaultValue(row.which), _page);
        connect(toggle, &SettingsToggle::toggled, this, [this, which = row.which](bool value) {
            if (_store != nullptr) {
                _store->setValue(which, value);
            }
        });
        _toggles.push_back(toggle);
        _switches.push_back(row.which);
        toggles.push_back(toggle);
    }
    if (makeLast) {
        toggles.push_back(makeLast());
    }
    return new SettingsSection(QString::fromUtf8(title), toggles, _page);
}

QWidget* SettingsView::makeCustomDnsRow() {
    _customDns = new CustomDnsRow(_page);
    connect(_customDns, &CustomDnsRow::toggled, this, &SettingsView::toggleCustomDns);
    connect(_customDns, &CustomDnsRow::submitted, this, &SettingsView::submitCustomDns);
    return _customDns;
}

// On takes the field's text as it stands: a list that is refused, or none, keeps the switch off.
void SettingsView::toggleCustomDns(bool on) {
    if (_store == nullptr) {
        return;
    }
    std::optional<std::string> refused;
    if (on) {
        refused = _store->setCustomDnsServers(_customDns->field()->text().toStdString());
    }
    if (!refused) {
        refused = _store->setCustomDnsEnabled(on);
    }
    _customDns->setError(qText(refused));
    refresh();
}

void SettingsView::submitCustomDns(const QString& text) {
    if (_store == nullptr) {
        return;
    }
    const std::optional<std::string> refused = _store->setCustomDnsServers(text.toStdString());
    _customDns->setError(qText(refused));
    // An accepted text reads back in its canonical form.
    refresh();
}

// The row holding the focus is scrolled into view, with a little room around it.
void SettingsView::showFocused(QWidget* focused) {
    if (focused == nullptr || !_page->isAncestorOf(focused)) {
        return;
    }
    QWidget* row = focused;
    while (row->parentWidget() != nullptr && row->parentWidget() != _page &&
           qobject_cast<SettingsToggle*>(row) == nullptr &&
           qobject_cast<CustomDnsRow*>(row) == nullptr) {
        row = row->parentWidget();
    }
    // The custom DNS row is tall: its field is what the user is at.
    if (qobject_cast<CustomDnsRow*>(row) != nullptr) {
        row = focused;
    }
    _scroll->ensureWidgetVisible(row, 0, kStyle.focusRoom);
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
    _customDns->setValue(_store->customDnsEnabled());
    _customDns->setServersText(
        QString::fromStdString(CustomDns::joined(_store->customDnsServers())));
    const std::optional<std::string>& failure = _store->saveError();
    _banner->setMessage(failure ? QString::fromStdString(*failure) : QString());
    _banner->parentWidget()->setVisible(failure.has_value());
}

// For support: the report of this run, saved where the user picks; what became of the last
// one stands before the button. Both sit at the end of the title's line, outside the column,
// so the page keeps its height.
void SettingsView::makeReportControls() {
    const AppTheme& theme = AppTheme::darkTheme();
    _reportControls = new QWidget(_page);
    auto* row = new QHBoxLayout(_reportControls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kStyle.reportStatusGap);
    _reportStatus =
        new TextLabel(QString(), theme.textTheme().bodySmall.withColor(theme.colors().textMuted),
                      _reportControls);
    row->addWidget(_reportStatus, 0, Qt::AlignVCenter);
    _reportButton = new ActionButton(ActionButton::Kind::text, QString::fromUtf8(kReportLabel),
                                     theme.colorScheme().primary, std::nullopt, _reportControls);
    _reportButton->setEnabled(_diagnostics != nullptr);
    connect(_reportButton, &ActionButton::clicked, this, &SettingsView::askWhereToSaveReport);
    row->addWidget(_reportButton, 0, Qt::AlignVCenter);
}

void SettingsView::placeReportControls() {
    const QSize size = _reportControls->sizeHint();
    // The button's label ends at the margin, under the cards' edge; its padding and focus
    // ring's room reach into the margin.
    const int right = _page->width() - kPageRightMargin + ActionButton::kRingRoom +
                      static_cast<int>(ActionButton::style().textPaddingX);
    const int middle = _title->geometry().center().y();
    // A long status never runs into the title.
    const int titleEnd = _title->geometry().left() + _title->sizeHint().width();
    const int width = std::min(size.width(), right - titleEnd - kStyle.reportStatusGap);
    _reportControls->setGeometry(right - width, middle - size.height() / 2, width, size.height());
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _page && event->type() == QEvent::Resize) {
        placeReportControls();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsView::askWhereToSaveReport() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save diagnostics report"),
                                     QDir(folder).filePath(DiagnosticsService::defaultFileName()),
                                     QStringLiteral("Text files (*.txt)"));
    if (!path.isEmpty()) {
        saveReportTo(path);
    }
}

void SettingsView::saveReportTo(const QString& path) {
    if (_diagnostics == nullptr) {
        return;
    }
    const AppTheme& theme = AppTheme::darkTheme();
    _reportButton->setEnabled(false);
    _reportStatus->setStyle(theme.textTheme().bodySmall.withColor(theme.colors().textMuted));
    _reportStatus->setText(QStringLiteral("Gathering the report\u2026"));
    placeReportControls();
    QCoro::connect(_diagnostics->saveReport(path), this,
                   [this, path](const std::optional<std::string>& failure) {
                       const AppTheme& look = AppTheme::darkTheme();
                       _reportButton->setEnabled(true);
                       _reportStatus->setStyle(look.textTheme().bodySmall.withColor(
                           failure ? look.colors().danger : look.colors().textMuted));
                       _reportStatus->setText(failure ? QString::fromStdString(*failure)
                                                      : QStringLiteral("Saved to ") + path);
                       placeReportControls();
                   });
}

QWidget* SettingsView::makeFooter() {
    const AppTheme& theme = AppTheme::darkTheme();
    auto* footer = new QWidget(_page);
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
