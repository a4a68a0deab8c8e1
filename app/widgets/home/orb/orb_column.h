#pragma once

#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "app/models/connection_health.h"
#include "app/models/vpn_connection_state.h"

class ConnectionOrb;
class StatusPill;
class TextLabel;

// The dashboard's left column, centred: the status pill, the orb and a caption under it. The
// orb's requests are passed on as the column's own.
class OrbColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGap = 32;

    struct Inputs {
        VpnConnectionState connectionState = VpnConnectionState::disconnected;
        bool hasSelectedServer = false;
        ConnectionHealth health = ConnectionHealth::good;
        // What the client did about the tunnel after the last resume.
        std::optional<std::string> resumeReport;
        // What became of the tunnel after a network change, for a short while.
        std::optional<std::string> networkReport;
        // "Always require VPN" is holding traffic back (no tunnel is up).
        bool blockedByLockdown = false;
        bool operator==(const Inputs&) const = default;
    };

    // Said under the caption while lockdown holds traffic back.
    static constexpr const char* kBlockedByLockdownText =
        "Internet blocked: Always require VPN is on";

    static QString captionFor(const Inputs& inputs);
    // The caption warns in the warning colour while a connection carries no traffic.
    static bool captionWarns(const Inputs& inputs);

    OrbColumn(const Inputs& inputs, QWidget* parent);

    void setInputs(const Inputs& inputs);
    StatusPill* pill() const { return _pill; }
    ConnectionOrb* orb() const { return _orb; }
    TextLabel* caption() const { return _caption; }
    TextLabel* blockedNote() const { return _blockedNote; }

signals:
    void connectRequested();
    void disconnectRequested();

private:
    StatusPill* _pill = nullptr;
    ConnectionOrb* _orb = nullptr;
    TextLabel* _caption = nullptr;
    QWidget* _blockedNoteBox = nullptr;
    TextLabel* _blockedNote = nullptr;
};
