#pragma once

#include <QString>

#include "app/models/connection_health.h"

// What the dashboard says about a connection that is up but does not carry traffic: the status
// pill's label, the caption under the orb and the banner's message. Empty while all is good.
struct HealthLook {
    QString pillLabel;
    QString caption;
    QString bannerMessage;

    bool isWarning() const { return !pillLabel.isEmpty(); }

    static HealthLook of(ConnectionHealth health);
};
