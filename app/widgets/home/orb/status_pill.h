#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/models/connection_health.h"
#include "app/models/vpn_connection_state.h"
#include "app/ui/glow_cache.h"
#include "app/ui/shaped_line.h"

class AppColorsExtension;

// The capsule above the orb: a glowing dot in the state's colour and the state's name. Only
// when connected and healthy does it have a cyan border and a soft cyan glow around it; a
// connection that carries no traffic says so in the warning colour.
class StatusPill : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal paddingX = 20;
        qreal paddingY = 8;
        qreal radius = 32;
        qreal dot = 8;
        qreal dotGap = 8;
        qreal dotGlowBlur = 6;
        qreal dotGlowOpacity = 0.60;
        qreal glowBlur = 12;
        qreal glowOpacity = 0.15;
        qreal connectedBorderOpacity = 0.50;
        qreal labelSize = 12;
        int labelWeight = 700;
        qreal labelLetterSpacing = 1.5;
        int bleed = 24;  // room around the capsule for its glow
    };
    static const Style& style();

    struct Look {
        QColor color;
        QString label;
        bool operator==(const Look&) const = default;
    };
    static Look lookOf(VpnConnectionState state, const AppColorsExtension& colors);
    // The health shows only while connected.
    static Look lookOf(VpnConnectionState state, ConnectionHealth health,
                       const AppColorsExtension& colors);

    StatusPill(VpnConnectionState state, QWidget* parent);

    void setConnectionState(VpnConnectionState state);
    VpnConnectionState connectionState() const { return _state; }
    void setHealth(ConnectionHealth health);
    ConnectionHealth health() const { return _health; }
    // The capsule inside the glow's room.
    QRectF capsuleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look() const;
    void lookChanged();

    VpnConnectionState _state;
    ConnectionHealth _health = ConnectionHealth::good;
    GlowCache _glows{4};
    ShapedLine _label;
};
