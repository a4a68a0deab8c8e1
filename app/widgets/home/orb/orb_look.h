#pragma once

#include <optional>

#include <QColor>
#include <QString>

#include "app/models/vpn_connection_state.h"
#include "app/theme/app_colors_extension.h"
#include "app/theme/color_scheme.h"

// What the connection orb shows and does for its inputs, as pure functions that tables test:
// colours, centre content, cursor and press action; and its motion for a phase.
struct OrbLook {
    enum class Press { nothing, connect, disconnect };
    enum class Cursor { wait, hand };

    QColor ringColor;
    QColor glowColor;   // glow, body and centre content
    qreal glowOpacity;  // of glowColor in the blurred glow
    bool filledShield;  // filled only when connected, else outlined
    QString label;
    QString hint;  // empty: no hint line
    Cursor cursor;
    Press press;
    bool moves;  // scale or arc change with the phase

    static OrbLook of(VpnConnectionState state, bool isConnected, bool isBusy,
                      const ColorScheme& scheme, const AppColorsExtension& colors);
    // The glow colour's opacity in the blurred glow; stronger while connected.
    static qreal glowOpacityFor(bool isConnected);

    // The scale of the whole orb about its centre at phase (0..1).
    static qreal scale(bool isBusy, bool isConnected, qreal phase);
    // The spinning arc's rotation in radians at phase; none unless busy.
    static std::optional<qreal> rotation(bool isBusy, qreal phase);

    bool operator==(const OrbLook&) const = default;
};
