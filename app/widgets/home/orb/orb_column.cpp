/*
 * Builds and updates a centred stack of status pill, orb, caption and an optional blocked-traffic
 * note. The constructor lays the widgets out once, and setInputs() later pushes new values into
 * those same widgets. Caption text and colour are computed from Inputs alone by two static
 * functions, so construction and update cannot disagree. Presses travel the other way: the orb's
 * signals are re-emitted as the column's, and nothing here changes the connection state itself.
 */
#include "app/widgets/home/orb/orb_column.h"

#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/orb/connection_orb.h"
#include "app/widgets/home/orb/health_look.h"
#include "app/widgets/home/orb/status_pill.h"

namespace {

constexpr int kCaptionWeight = 500;
constexpr int kBlockedNoteGap = 8;

TextStyle captionStyle(bool warns) {
    const AppTheme& theme = AppTheme::darkTheme();
    const AppColorsExtension& colors = theme.colors();
    return theme.textTheme()
        .bodyLarge.withWeight(kCaptionWeight)
        .withColor(warns ? colors.warning : colors.textMuted);
}

TextStyle blockedNoteStyle() {
    const AppTheme& theme = AppTheme::darkTheme();
    return theme.textTheme()
        .bodyMedium.withWeight(kCaptionWeight)
        .withColor(theme.colors().warning);
}

}  // namespace

// Health counts only while connected, so a bad health value left over after a disconnect neither
// colours the caption nor replaces its text.
bool OrbColumn::captionWarns(const Inputs& inputs) {
    return isConnected(inputs.connectionState) && HealthLook::of(inputs.health).isWarning();
}

// The first match wins, so the order of the tests is the priority. Connected with a health warning
// and both reports set, the health caption shows; once health is good the network report shows,
// and once that is cleared, the resume report. A report that is set but empty still wins and
// leaves the caption blank.
QString OrbColumn::captionFor(const Inputs& inputs) {
    if (captionWarns(inputs)) {
        return HealthLook::of(inputs.health).caption;
    }
    // The network change is the newer news, and goes by itself.
    if (isConnected(inputs.connectionState) && inputs.networkReport) {
        return QString::fromStdString(*inputs.networkReport);
    }
    if (isConnected(inputs.connectionState) && inputs.resumeReport) {
        return QString::fromStdString(*inputs.resumeReport);
    }
    if (isConnected(inputs.connectionState)) {
        return QStringLiteral("Your connection is protected");
    }
    if (isBusy(inputs.connectionState)) {
        return QStringLiteral("Please wait...");
    }
    // Only the caption depends on this flag: the orb is given just the connection state, so its
    // press behaves the same with or without a selected server.
    if (!inputs.hasSelectedServer) {
        return QStringLiteral("Select a server to connect");
    }
    return QStringLiteral("Tap to secure your connection");
}

OrbColumn::OrbColumn(const Inputs& inputs, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    _pill = new StatusPill(inputs.connectionState, this);
    _pill->setHealth(inputs.health);
    column->addWidget(_pill, 0, Qt::AlignHCenter);
    // Pill and orb keep room around themselves for their glows; the gaps are measured between
    // what is drawn.
    column->addSpacing(kGap - StatusPill::style().bleed - ConnectionOrb::bleed());
    _orb = new ConnectionOrb(this);
    _orb->setState(inputs.connectionState);
    connect(_orb, &ConnectionOrb::connectRequested, this, &OrbColumn::connectRequested);
    connect(_orb, &ConnectionOrb::disconnectRequested, this, &OrbColumn::disconnectRequested);
    column->addWidget(_orb, 0, Qt::AlignHCenter);
    column->addSpacing(kGap - ConnectionOrb::bleed());
    _caption = new TextLabel(captionFor(inputs), captionStyle(captionWarns(inputs)), this);
    _caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(_caption);
    // The note brings its gap with it: without lockdown the column is as it always was.
    _blockedNoteBox = new QWidget(this);
    auto* noteColumn = new QVBoxLayout(_blockedNoteBox);
    noteColumn->setContentsMargins(0, kBlockedNoteGap, 0, 0);
    _blockedNote = new TextLabel(QString::fromLatin1(kBlockedByLockdownText), blockedNoteStyle(),
                                 _blockedNoteBox);
    _blockedNote->setAlignment(Qt::AlignHCenter);
    noteColumn->addWidget(_blockedNote);
    // The layout skips a hidden widget, so hiding the box removes the text and its 8 px top margin
    // together; hiding only the label would leave the margin behind.
    _blockedNoteBox->setVisible(inputs.blockedByLockdown);
    column->addWidget(_blockedNoteBox);
    // The pill's glow room above is mirrored below, so the drawn block, not the widgets, is
    // what the stretches centre.
    column->addSpacing(StatusPill::style().bleed);
    column->addStretch(1);
}

void OrbColumn::setInputs(const Inputs& inputs) {
    _pill->setConnectionState(inputs.connectionState);
    _pill->setHealth(inputs.health);
    _orb->setState(inputs.connectionState);
    _caption->setText(captionFor(inputs));
    // Style follows text from the same inputs, so a warning caption never keeps the muted colour.
    _caption->setStyle(captionStyle(captionWarns(inputs)));
    _blockedNoteBox->setVisible(inputs.blockedByLockdown);
}
