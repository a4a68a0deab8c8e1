#include "app/screens/home_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>

#include "app/providers/auth_provider.h"
#include "app/providers/vpn_provider.h"
#include "app/screens/dashboard_view.h"
#include "app/screens/server_list_view.h"
#include "app/screens/settings_view.h"
#include "app/screens/stats_view.h"
#include "app/theme/app_theme.h"
#include "app/ui/first_frame_watch.h"
#include "app/ui/state_scope.h"
#include "app/widgets/home/nav/sidebar_nav.h"

namespace {

constexpr int kDividerWidth = 1;

}  // namespace

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new SidebarNav(indexOf(_selectedView), this);
    connect(_sidebar, &SidebarNav::entrySelected, this,
            [this](int index) { selectView(kHomeDestinations[index].destination); });
    connect(_sidebar, &SidebarNav::signOutRequested, this, &HomeScreen::signOut);
    row->addWidget(_sidebar);
    row->addSpacing(kDividerWidth);

    auto* views = new QWidget(this);
    _views = new QStackedLayout(views);
    _views->setContentsMargins(0, 0, 0, 0);
    row->addWidget(views, 1);
    for (const HomeDestinationEntry& entry : kHomeDestinations) {
        _views->addWidget(makeView(entry.destination, views));
    }
    _views->setCurrentIndex(indexOf(_selectedView));

    connect(new FirstFrameWatch(this), &FirstFrameWatch::firstFrame, this,
            &HomeScreen::onFirstFrame);
}

QWidget* HomeScreen::makeView(View view, QWidget* parent) {
    switch (view) {
        case View::dashboard:
            return new DashboardView(parent);
        case View::servers:
            return new ServerListView(parent);
        case View::statistics:
            return new StatsView(parent);
        case View::settings:
            return new SettingsView(parent);
    }
    return nullptr;
}

void HomeScreen::selectView(View view) {
    const int index = indexOf(view);
    if (index < 0) {
        return;
    }
    _selectedView = view;
    _sidebar->setSelectedIndex(index);
    _views->setCurrentIndex(index);
}

QWidget* HomeScreen::view(View view) const {
    return _views->widget(indexOf(view));
}

void HomeScreen::signOut() {
    if (auto* auth = StateScope::read<AuthProvider>(this)) {
        auth->logout();
    }
}

void HomeScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppTheme& theme = AppTheme::darkTheme();
    painter.fillRect(rect(), theme.scaffoldBackground());
    painter.fillRect(QRect(_sidebar->geometry().right() + 1, 0, kDividerWidth, height()),
                     theme.colors().cardBorder);
}

void HomeScreen::onFirstFrame() {
    if (auto* vpn = StateScope::read<VpnProvider>(this)) {
        vpn->loadServers();
    }
}
