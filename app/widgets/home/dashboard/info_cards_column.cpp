/*
 * Turns the connection state into the texts of the cards and stacks them in a column. cardsFor()
 * does all the wording, and its array order is the contract: the constructor and setInputs use the
 * same index for a content and its card. That order is not the order on screen, where the DNS card
 * stands above the compact pair.
 */
#include "app/widgets/home/dashboard/info_cards_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/icons.h"

namespace {

// A half-open range: indices 3 and 4, download and upload, whose contents have an empty label
// because the compact layout draws none.
constexpr int kCompactFirst = 3;
constexpr int kCompactEnd = 5;
const QString kDash = QStringLiteral("\u2014");

}  // namespace

std::array<InfoCard::Content, InfoCardsColumn::kCards> InfoCardsColumn::cardsFor(
    const Inputs& inputs) {
    const auto& server = inputs.selectedServer;
    const bool up = inputs.isConnected;
    const QString serverValue =
        server ? QString::fromStdString(server->name() + ", " + server->country())
               : QStringLiteral("None selected");
    // Needs both a connection and an address; one still present in the inputs while disconnected
    // shows as a dash.
    const QString address = up && inputs.vpnIp ? QString::fromStdString(*inputs.vpnIp) : kDash;
    const QString dns = up && inputs.dns ? QString::fromStdString(*inputs.dns) : kDash;
    return {{
        {Icons::dns, QStringLiteral("SELECTED SERVER"), serverValue,
         server ? QStringLiteral("WireGuard") : QStringLiteral("Choose a server")},
        {Icons::timer, QStringLiteral("DURATION"),
         up ? QString::fromStdString(inputs.stats.formattedDuration()) : QStringLiteral("--:--:--"),
         QStringLiteral("Session time")},
        {Icons::locationOn, QStringLiteral("YOUR VPN IP"), address,
         QStringLiteral("Assigned tunnel address")},
        {Icons::arrowDownward, QString(),
         up ? QString::fromStdString(inputs.stats.formattedDown()) : QStringLiteral("0 B/s"),
         QStringLiteral("Download")},
        {Icons::arrowUpward, QString(),
         up ? QString::fromStdString(inputs.stats.formattedUp()) : QStringLiteral("0 B/s"),
         QStringLiteral("Upload")},
        {Icons::publicGlobe,
         inputs.customDns ? QStringLiteral("CUSTOM DNS") : QStringLiteral("DNS"), dns,
         inputs.customDns ? QStringLiteral("Your own servers")
                          : QStringLiteral("Given by the VPN server")},
    }};
}

InfoCardsColumn::InfoCardsColumn(const Inputs& inputs, QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    const auto contents = cardsFor(inputs);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    // Together with the equal stretch at the end, this keeps the cards vertically centred in spare
    // height.
    column->addStretch(1);
    for (const int index : {0, 1, 2, kDnsCard}) {
        _cards[static_cast<size_t>(index)] =
            new InfoCard(contents[static_cast<size_t>(index)], false, this);
        column->addWidget(_cards[static_cast<size_t>(index)]);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(kGap);
    for (int index = kCompactFirst; index < kCompactEnd; ++index) {
        _cards[static_cast<size_t>(index)] =
            new InfoCard(contents[static_cast<size_t>(index)], true, this);
        // Equal stretch factors let the two compact cards share the row's width.
        row->addWidget(_cards[static_cast<size_t>(index)], 1);
    }
    column->addLayout(row);
    column->addStretch(1);
}

void InfoCardsColumn::setInputs(const Inputs& inputs) {
    const auto contents = cardsFor(inputs);
    // Passes every content on without comparing; setContent() ignores the unchanged ones.
    for (size_t index = 0; index < contents.size(); ++index) {
        _cards[index]->setContent(contents[index]);
    }
}
