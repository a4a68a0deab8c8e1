/*
 * Splits one set of dashboard inputs into the two narrower sets its child columns take, at
 * construction and again on each setInputs call. Both paths use the same two conversion functions,
 * so the children start and update by the same rules. The panel keeps no copy of the inputs and
 * compares nothing itself.
 */
#include "app/widgets/home/dashboard/connection_panel.h"

#include <QHBoxLayout>

#include "app/widgets/home/dashboard/info_cards_column.h"
#include "app/widgets/home/orb/orb_column.h"

namespace {

bool isBusy(VpnConnectionState state) {
    return state == VpnConnectionState::connecting || state == VpnConnectionState::disconnecting;
}

// Both flags derive from the one state, so they are never true together: connecting gives
// connected false and busy true, connected gives the reverse, and error gives false for both.
OrbColumn::Inputs orbInputs(const ConnectionPanel::Inputs& inputs) {
    return {inputs.connectionState, inputs.selectedServer.has_value(),
            inputs.connectionState == VpnConnectionState::connected, isBusy(inputs.connectionState),
            inputs.health};
}

InfoCardsColumn::Inputs cardInputs(const ConnectionPanel::Inputs& inputs) {
    return {inputs.selectedServer, inputs.stats, inputs.vpnIp,
            inputs.connectionState == VpnConnectionState::connected};
}

}  // namespace

ConnectionPanel::ConnectionPanel(const Inputs& inputs, std::function<void()> onConnect,
                                 std::function<void()> onDisconnect, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    _orbColumn =
        new OrbColumn(orbInputs(inputs), std::move(onConnect), std::move(onDisconnect), this);
    row->addWidget(_orbColumn, 1);
    _infoCards = new InfoCardsColumn(cardInputs(inputs), this);
    row->addWidget(_infoCards);
}

void ConnectionPanel::setInputs(const Inputs& inputs) {
    _orbColumn->setInputs(orbInputs(inputs));
    _infoCards->setInputs(cardInputs(inputs));
}
