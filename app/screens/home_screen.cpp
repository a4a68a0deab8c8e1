/*
 * Puts a sidebar beside a stack of four views and keeps the two in step. A sidebar press arrives
 * as an index in selectView, which updates the stored selection, the sidebar and the stack
 * together. The first paint queues a single request to load the servers.
 */
#include "app/screens/home_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>

#include "app/providers/auth_provider.h"
#include "app/providers/vpn_provider.h"
#include "app/screens/dashboard_view.h"
#include "app/screens/server_list_view.h"
#include "app/screens/settings_view.h"
#include "app/screens/stats_view.h"
#include "app/theme/app_theme.h"
#include "app/ui/state_scope.h"
#include "app/widgets/home/nav/sidebar_nav.h"

namespace {

constexpr int kDividerWidth = 1;

}  // namespace

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new SidebarNav(
        _selectedView, [this](int index) { selectView(index); },
        [this] {
            if (auto* auth = StateScope::read<AuthProvider>(this)) {
                auth->logout();
            }
        },
        this);
    row->addWidget(_sidebar);
    // Leaves an empty strip that paintEvent colours as the divider.
    row->addSpacing(kDividerWidth);

    auto* views = new QWidget(this);
    _views = new QStackedLayout(views);
    _views->setContentsMargins(0, 0, 0, 0);
    row->addWidget(views, 1);
    // The order of these calls sets the indices, 0 for the dashboard to 3 for the settings, and
    // the sidebar's indices must match it.
    _views->addWidget(new DashboardView(views));
    _views->addWidget(new ServerListView(views));
    _views->addWidget(new StatsView(views));
    _views->addWidget(new SettingsView(views));
    _views->setCurrentIndex(_selectedView);
}

void HomeScreen::selectView(int index) {
    // With four views, -1 or 4 changes nothing.
    if (index < 0 || index >= _views->count()) {
        return;
    }
    _selectedView = index;
    _sidebar->setSelectedIndex(index);
    _views->setCurrentIndex(index);
}

QWidget* HomeScreen::view(int index) const {
    return _views->widget(index);
}

void HomeScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppTheme& theme = AppTheme::darkTheme();
    painter.fillRect(rect(), theme.scaffoldBackground());
    // QRect::right() is the last column inside: a sidebar 240 wide at x 0 gives 239, so the
    // divider starts at 240.
    painter.fillRect(QRect(_sidebar->geometry().right() + 1, 0, kDividerWidth, height()),
                     theme.colors().cardBorder);
    if (!_firstFramePainted) {
        // Set before the timer fires, so a second paint in between cannot queue another load.
        _firstFramePainted = true;
        // Once the frame is on screen, not during it.
        QTimer::singleShot(0, this, &HomeScreen::onFirstFrame);
    }
}

void HomeScreen::onFirstFrame() {
    if (auto* vpn = StateScope::read<VpnProvider>(this)) {
        vpn->loadServers();
    }
}
