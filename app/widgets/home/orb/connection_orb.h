#pragma once

#include <functional>

#include "app/models/vpn_connection_state.h"
#include "app/ui/glow_cache.h"
#include "app/ui/pressable.h"
#include "app/widgets/home/orb/connection_orb_state.h"
#include "app/widgets/home/orb/orb_inner.h"
#include "app/widgets/home/orb/orb_look.h"

// The dashboard's round connect control. setInputs() is the rebuild: the same widget takes
// new inputs and keeps its animation. Colour, centre content, cursor and press follow
// OrbLook; the whole orb scales about its centre with the phase while busy or connected, and
// a gradient arc spins around it while busy. A still orb (disconnected, error) paints only
// when its inputs change.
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

    void setInputs(VpnConnectionState connectionState, bool isConnected, bool isBusy,
                   std::function<void()> onConnect, std::function<void()> onDisconnect);

    static int bleed();
    // The orb's square inside the widget (unscaled).
    QRectF squareRect() const;
    const OrbLook& look() const { return _look; }
    double phase() const { return _state.phase(); }
    qreal currentScale() const;
    ConnectionOrbState& animation() { return _state; }
    // Paint events so far; tests prove the still orb stays still.
    int paintCount() const { return _paintCount; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QPainterPath shape() const override;
    // No hover look: the picture changes only with the inputs and the phase.
    void hoverChanged(bool) override {}
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static OrbLook lookFor(VpnConnectionState connectionState, bool isConnected, bool isBusy);
    void refreshPicture();
    void refreshCursor(const QPointF& pointer);
    void refreshFrames();
    void onFrame();
    void paintBody(QPainter& painter, const QPointF& centre) const;
    void runPress();

    VpnConnectionState _connectionState = VpnConnectionState::disconnected;
    bool _isConnected = false;
    bool _isBusy = false;
    std::function<void()> _onConnect;
    std::function<void()> _onDisconnect;
    OrbLook _look;
    // Built from the inputs, not per frame: the centre's measured text and the soft picture's
    // cache key.
    OrbInner _inner;
    QString _softKey;
    ConnectionOrbState _state;
    GlowCache _blurs{4};  // the blurred glow per look
    GlowCache _glows{4};  // glow and body together per look
    int _paintCount = 0;
    std::optional<qreal> _paintedScale;  // the scale of the last frame painted
};
