#pragma once

#include <QColor>

class AppTheme;

// The box of a server row in one of its three conditions.
struct ServerListTileLook {
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    QColor glow;  // transparent when there is none

    // Of the primary colour in a selected row's glow.
    static constexpr qreal kSelectedGlowOpacity = 0.15;

    static ServerListTileLook of(bool isSelected, bool isHovered, const AppTheme& theme);
    // The look part-way from `from` to `to`, each colour and width moving linearly.
    static ServerListTileLook lerp(const ServerListTileLook& from, const ServerListTileLook& to,
                                   qreal t);

    bool operator==(const ServerListTileLook&) const = default;
};
