/*
 * Lays out the orb column and the info cards side by side and splits one set of inputs between
 * them. Two local helpers each pick the fields one child needs, and both the constructor and
 * setInputs go through them, so first and later states are mapped alike. The orb's signals are
 * connected straight to the panel's own.
 */
#include "app/widgets/home/dashboard/connection_panel.h"

#include <QHBoxLayout>

#include "app/widgets/home/dashboard/info_cards_column.h"
#include "app/widgets/home/orb/orb_column.h"

namespace {

OrbColumn::Inputs orbInputs(const ConnectionPanel::Inputs& inputs) {
    // The values are matched by position, so their order must follow the fields of
    // OrbColumn::Inputs. The orb learns only whether a server is selected.
    return {inputs.connectionState, inputs.selectedServer.has_value(),
            inputs.health,          inputs.resumeReport,
            inputs.networkReport,   inputs.blockedByLockdown};
}

InfoCardsColumn::Inputs cardInputs(const ConnectionPanel::Inputs& inputs) {
    return {inputs.selectedServer,
            inputs.stats,
            inputs.vpnIp,
            isConnected(inputs.connectionState),
            inputs.dns,
            inputs.customDns};
}

}  // namespace

ConnectionPanel::ConnectionPanel(const Inputs& inputs, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    _orbColumn = new OrbColumn(orbInputs(inputs), this);
    connect(_orbColumn, &OrbColumn::connectRequested, this, &ConnectionPanel::connectRequested);
    connect(_orbColumn, &OrbColumn::disconnectRequested, this,
            &ConnectionPanel::disconnectRequested);
    row->addWidget(_orbColumn, 1);
    _infoCards = new InfoCardsColumn(cardInputs(inputs), this);
    row->addWidget(_infoCards);
}

void ConnectionPanel::setInputs(const Inputs& inputs) {
    _orbColumn->setInputs(orbInputs(inputs));
    _infoCards->setInputs(cardInputs(inputs));
}
