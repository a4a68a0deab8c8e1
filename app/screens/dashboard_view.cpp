/*
 * Shows the state of the VpnProvider as an error banner above a connection panel, and turns their
 * buttons into provider calls. Each notification of the provider runs refresh(), which reads the
 * state again, so the view keeps no copy of it beyond what the widgets display. The button
 * handlers get no result back: what came of a call shows at a later refresh().
 */
#include "app/screens/dashboard_view.h"

#include <QVBoxLayout>

#include "app/providers/vpn_provider.h"
#include "app/ui/state_scope.h"
#include "app/widgets/home/dashboard/connection_panel.h"
#include "app/widgets/home/dashboard/error_banner.h"
#include "app/widgets/home/dashboard/error_banner_action.h"
#include "app/widgets/home/orb/health_look.h"

namespace {

// Without a provider the panel gets default inputs. The values below are matched by position, so
// their order has to follow ConnectionPanel::Inputs.
ConnectionPanel::Inputs panelInputs(const VpnProvider* vpn) {
    if (vpn == nullptr) {
        return {};
    }
    // Connected, the servers the tunnel was given; otherwise the ones the next connect takes.
    const bool customDns = isConnected(vpn->connectionState()) ? vpn->dnsInUseIsCustom()
                                                               : vpn->customDns().has_value();
    return {vpn->connectionState(),
            vpn->selectedServer(),
            vpn->stats(),
            vpn->vpnIp(),
            vpn->health(),
            vpn->resumeReport(),
            vpn->networkReport(),
            vpn->dnsInUse(),
            customDns,
            vpn->blockedByLockdown()};
}

// refresh() and retry() both decide through this, so for one and the same state the button does
// what the banner offers.
ErrorBannerAction bannerAction(const VpnProvider& vpn) {
    return errorBannerActionFor(vpn.connectionState(), vpn.lastFailure(), vpn.health());
}

}  // namespace

DashboardView::DashboardView(QWidget* parent) : QWidget(parent) {
    _vpn = StateScope::watch<VpnProvider>(this, [this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(0);
    _banner = new ErrorBanner(this);
    connect(_banner, &ErrorBanner::retryRequested, this, &DashboardView::retry);
    column->addWidget(_banner);
    // A widget and not layout spacing, so that it can be hidden together with the banner.
    _bannerGap = new QWidget(this);
    _bannerGap->setFixedHeight(kBannerGap);
    column->addWidget(_bannerGap);
    // The orb's presses start an operation and return; the panel follows the notifications.
    _panel = new ConnectionPanel(panelInputs(_vpn), this);
    connect(_panel, &ConnectionPanel::connectRequested, this, [this] {
        if (_vpn != nullptr) {
            _vpn->connect();
        }
    });
    connect(_panel, &ConnectionPanel::disconnectRequested, this, [this] {
        if (_vpn != nullptr) {
            _vpn->disconnect();
        }
    });
    column->addWidget(_panel, 1);
    // refresh() uses the banner, the gap and the panel unchecked, so this call comes after all
    // three exist.
    refresh();
}

void DashboardView::refresh() {
    if (_vpn == nullptr) {
        _banner->hide();
        _bannerGap->hide();
        return;
    }
    const ErrorBannerAction action = bannerAction(*_vpn);
    const bool showBanner = action != ErrorBannerAction::none;
    if (action == ErrorBannerAction::reconnect) {
        _banner->setMessage(HealthLook::of(_vpn->health()).bannerMessage);
        _banner->setTone(ErrorBanner::Tone::warning);
        _banner->setActionLabel(QStringLiteral("Reconnect"));
    } else if (showBanner) {
        // A failure without a text still shows the banner, with an empty message.
        _banner->setMessage(QString::fromStdString(_vpn->errorMessage().value_or("")));
        _banner->setTone(ErrorBanner::Tone::error);
        _banner->setActionLabel(QStringLiteral("Retry"));
    }
    _banner->setVisible(showBanner);
    _bannerGap->setVisible(showBanner);
    _panel->setInputs(panelInputs(_vpn));
}

void DashboardView::retry() {
    if (_vpn == nullptr) {
        return;
    }
    // Decided again from the state at the time of the press. "Retry" stands for three different
    // calls: with tearDownAgain, for instance, it disconnects and does not connect.
    switch (bannerAction(*_vpn)) {
        case ErrorBannerAction::connectAgain:
            _vpn->connect();
            return;
        case ErrorBannerAction::loadServers:
            _vpn->loadServers();
            return;
        case ErrorBannerAction::tearDownAgain:
            _vpn->disconnect();
            return;
        case ErrorBannerAction::reconnect:
            _vpn->reconnect();
            return;
        case ErrorBannerAction::none:
            return;
    }
}
