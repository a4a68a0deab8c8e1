#pragma once

#include <chrono>

#include <QTimer>

#include "app/models/vpn_connection_state.h"
#include "app/ui/glow_cache.h"
#include "app/ui/pressable.h"
#include "app/widgets/home/orb/connection_orb_state.h"
#include "app/widgets/home/orb/orb_inner.h"
#include "app/widgets/home/orb/orb_look.h"

// The dashboard's round connect control. setState() is the rebuild: the same widget takes
// the new state and keeps its animation. Colour, centre content, cursor and press follow
// OrbLook (a press asks for a connect or a disconnect by a signal); the whole orb scales about its
// centre with the phase while busy or connected, and a gradient arc spins around it while busy. A
// still orb (disconnected, error) paints only when its inputs change.
//
// Layout note: the orb's square is kSquare wide; the widget keeps bleed() around it on every
// side for the glow, so place the widget bleed() further out than the square should be.
class ConnectionOrb : public Pressable {
    Q_OBJECT

public:
    static constexpr int kSquare = 260;
    static constexpr qreal kBodyDiameter = 220;
    static constexpr qreal kBodyCentreOpacity = 0.18;
    static constexpr qreal kBodyMiddleOpacity = 0.08;
    static constexpr qreal kFocusRingGap = 6;

    explicit ConnectionOrb(QWidget* parent = nullptr);

    void setState(VpnConnectionState connectionState);
    VpnConnectionState state() const { return _connectionState; }

    static int bleed();
    // The orb's square inside the widget (unscaled).
    QRectF squareRect() const;
    const OrbLook& look() const { return _look; }
    double phase() const { return _state.phase(); }
    qreal currentScale() const;
    ConnectionOrbState& animation() { return _state; }
    // Paint events so far; tests prove the still orb stays still.
    int paintCount() const { return _paintCount; }
    // Centre pictures drawn so far; tests prove a breath reuses them.
    int centreRenders() const { return _inners.renders(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void connectRequested();
    void disconnectRequested();

protected:
    QPainterPath shape() const override;
    // No hover look: the picture changes only with the inputs and the phase.
    void hoverChanged(bool) override {}
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static OrbLook lookFor(VpnConnectionState connectionState);
    void refreshPicture();
    void refreshCursor(const QPointF& pointer);
    void refreshFrames();
    bool breathes() const;
    // From now until the breathing ring stands half a device pixel from where it was painted.
    std::chrono::milliseconds untilRingMoves() const;
    void paintBody(QPainter& painter, const QPointF& centre) const;
    // The breathing scale, snapped so that the ring's radius lands on half device pixels: the
    // few scales a breath passes through repeat, so their pictures can be kept.
    qreal snappedScale(qreal scale) const;
    // The centre (shield, label, hint) at scale, from a kept picture aligned to device pixels.
    void paintKeptInner(QPainter& painter, const QPointF& centre, qreal scale);
    void runPress();

    VpnConnectionState _connectionState = VpnConnectionState::disconnected;
    OrbLook _look;
    // Built from the inputs, not per frame: the centre's measured text and the soft picture's
    // cache key.
    OrbInner _inner;
    QString _softKey;
    ConnectionOrbState _state;
    GlowCache _blurs{4};    // the blurred glow per look
    GlowCache _glows{4};    // glow and body together per look
    GlowCache _inners{24};  // the centre per look and breathing scale
    int _paintCount = 0;
    std::optional<qreal> _paintedScale;  // the scale of the last frame painted
    QTimer _breath;                      // the next visible step of the breathing
};
