/*
 * Shows the VPN provider's session figures and falls back to placeholders while not connected. The
 * constructor builds the widget tree once, with empty texts, and hands refresh() to the provider
 * watch as its callback. refresh() then rewrites labels, cards and the server section from the
 * provider's current state, so no session data is kept here between calls. It uses the widgets
 * without null checks, so they must all exist before it runs.
 */
#include "app/screens/stats_view.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/providers/vpn_provider.h"
#include "app/theme/app_theme.h"
#include "app/ui/icons.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/dashboard/current_server_card.h"
#include "app/widgets/home/stats/stat_card.h"

namespace {

struct ViewStyle {
    int subtitleGap = 4;
    int sectionGap = 32;
    int cardGap = 16;
    int headingGap = 16;
    int handshakeGap = 12;
};
constexpr ViewStyle kStyle;

}  // namespace

// No age gives an empty text. Below a minute only seconds appear; from 60 on the age splits into
// minutes and seconds, so 59 gives "59 s ago", 60 gives "1 min 0 s ago" and 125 gives "2 min 5 s
// ago". There is no hour step: 3600 reads "60 min 0 s ago".
QString StatsView::lastHandshakeText(std::optional<std::chrono::seconds> age) {
    if (!age) {
        return {};
    }
    // A handshake time ahead of the local clock gives a negative age, which is shown as 0 s.
    const long long seconds = std::max<long long>(0, age->count());
    if (seconds < 60) {
        return QStringLiteral("Last handshake: %1 s ago").arg(seconds);
    }
    return QStringLiteral("Last handshake: %1 min %2 s ago").arg(seconds / 60).arg(seconds % 60);
}

StatsView::StatsView(QWidget* parent) : QWidget(parent) {
    const AppTheme& theme = AppTheme::darkTheme();
    const TextTheme& text = theme.textTheme();
    const ColorScheme& scheme = theme.colorScheme();
    _vpn = StateScope::watch<VpnProvider>(this, [this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(0);
    column->addWidget(
        new TextLabel(QStringLiteral("Session Statistics"), text.headlineMedium, this));
    column->addSpacing(kStyle.subtitleGap);
    _subtitle = new TextLabel(QString(), text.bodySmall, this);
    column->addWidget(_subtitle);
    column->addSpacing(kStyle.sectionGap);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(kStyle.cardGap);
    // The order is fixed: refresh() addresses the cards by index, 0 for duration, 1 for
    // downloaded, 2 for uploaded.
    _cards = {
        new StatCard(Icons::timer, QStringLiteral("Duration"), QString(), scheme.primary,
                     theme.colors(), this),
        new StatCard(Icons::arrowDownward, QStringLiteral("Downloaded"), QString(),
                     scheme.secondary, theme.colors(), this),
        new StatCard(Icons::arrowUpward, QStringLiteral("Uploaded"), QString(), scheme.tertiary,
                     theme.colors(), this),
    };
    for (StatCard* card : _cards) {
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);
    column->addSpacing(kStyle.handshakeGap);
    _lastHandshake =
        new TextLabel(QString(), text.bodySmall.withColor(theme.colors().textMuted), this);
    column->addWidget(_lastHandshake);
    // The rest of the section gap: 12 above the handshake line and 20 below it make 32, so the
    // distance to the next section stays 32 when the line is hidden.
    column->addSpacing(kStyle.sectionGap - kStyle.handshakeGap);

    // Heading and card share one container, so that a single setVisible() hides both.
    _currentServer = new QWidget(this);
    auto* section = new QVBoxLayout(_currentServer);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    section->addWidget(
        new TextLabel(QStringLiteral("Current Server"), text.titleMedium, _currentServer));
    section->addSpacing(kStyle.headingGap);
    _serverCard = new CurrentServerCard(_currentServer);
    section->addWidget(_serverCard);
    column->addWidget(_currentServer);
    column->addStretch(1);
    refresh();
}

void StatsView::refresh() {
    const bool connected =
        _vpn != nullptr && _vpn->connectionState() == VpnConnectionState::connected;
    _subtitle->setText(connected ? QStringLiteral("Live session data")
                                 : QStringLiteral("Connect to see stats"));
    // The conditional yields a temporary when there is no provider; binding it to the const
    // reference keeps it alive until the end of the function.
    const VpnSessionStats& stats = _vpn != nullptr ? _vpn->stats() : VpnSessionStats();
    _cards[0]->setValue(connected ? QString::fromStdString(stats.formattedDuration())
                                  : QStringLiteral("--:--:--"));
    _cards[1]->setValue(connected ? QString::fromStdString(stats.formattedDown())
                                  : QStringLiteral("0 B"));
    _cards[2]->setValue(connected ? QString::fromStdString(stats.formattedUp())
                                  : QStringLiteral("0 B"));
    std::optional<std::chrono::seconds> handshakeAge;
    // connected already implies a provider, so the pointer needs no second check here or for the
    // server below.
    if (connected && _vpn->latestHandshake()) {
        handshakeAge = std::chrono::duration_cast<std::chrono::seconds>(VpnProvider::Clock::now() -
                                                                        *_vpn->latestHandshake());
    }
    _lastHandshake->setText(lastHandshakeText(handshakeAge));
    _lastHandshake->setVisible(handshakeAge.has_value());
    const bool showServer = connected && _vpn->selectedServer().has_value();
    // The card is filled only when it will be shown; while hidden it keeps the last server it was
    // given.
    if (showServer) {
        _serverCard->setServer(*_vpn->selectedServer(), _vpn->vpnIp());
    }
    _currentServer->setVisible(showServer);
}
