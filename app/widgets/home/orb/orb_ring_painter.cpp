/*
 * Draws the orb in layers, from back to front: a blurred glow taken from a cache, the outer ring,
 * a fainter inner ring and, when a rotation is set, an arc over the outer ring. The layers share
 * one centre and derive their sizes from the same radius, so they stay concentric at any width. A
 * painter object holds the values for one frame and does not change; a later frame gets a new
 * object, which shouldRepaint() compares with the old one.
 */
#include "app/widgets/home/orb/orb_ring_painter.h"

#include <cmath>

#include <QConicalGradient>
#include <QPainter>

#include "app/theme/color_opacity.h"
#include "app/ui/glow_cache.h"
#include "app/widgets/home/orb/orb_look.h"

namespace {

qreal toDegrees(qreal radians) {
    return radians * 180.0 / M_PI;
}

}  // namespace

OrbRingPainter::OrbRingPainter(QColor ringColor, QColor glowColor, std::optional<qreal> rotation,
                               bool isConnected, qreal phase)
    : _ringColor(ringColor)
    , _glowColor(glowColor)
    , _rotation(rotation)
    , _isConnected(isConnected)
    , _phase(phase) {}

const OrbRingPainter::Style& OrbRingPainter::style() {
    static const Style value;
    return value;
}

qreal OrbRingPainter::glowReach(qreal width) {
    // Beyond three sigma past the stroke's edge the glow is gone.
    const Style& s = style();
    // The width cancels out, so the reach is the same for every size: -4 + 18 / 2 + 3 * 14 = 47
    // with the default style.
    return radius(width) + s.glowStroke / 2 + 3 * s.glowSigma - width / 2;
}

qreal OrbRingPainter::glowOpacity() const {
    return OrbLook::glowOpacityFor(_isConnected);
}

bool OrbRingPainter::shouldRepaint(const OrbRingPainter& old) const {
    // The phase counts as a change although no paint method here reads it.
    return old._rotation != _rotation || old._isConnected != _isConnected || old._phase != _phase;
}

void OrbRingPainter::paint(QPainter& painter, const QSizeF& size, GlowCache& glows,
                           qreal devicePixelRatio) const {
    paintGlow(painter, size, glows, devicePixelRatio);
    paintRings(painter, size);
}

void OrbRingPainter::paintGlow(QPainter& painter, const QSizeF& size, GlowCache& glows,
                               qreal devicePixelRatio) const {
    const Style& s = style();
    const QPointF centre(size.width() / 2, size.height() / 2);
    // For a width of 200 the radius is 96, and the reach below is ceil(96 + 9 + 42) = 147, giving
    // a square canvas of 294.
    const qreal r = radius(size.width());
    // A stroked circle, blurred once per look and kept.
    const qreal reach = std::ceil(r + s.glowStroke / 2 + 3 * s.glowSigma);
    const QColor glow = withOpacity(_glowColor, glowOpacity());
    // The colour is written with its alpha, so the connected and the weaker glow get different
    // keys. The drawing depends on colour and radius, and both have to be in the key or a stale
    // picture would be reused.
    const QString key = QStringLiteral("orb-glow %1 r%2").arg(glow.name(QColor::HexArgb)).arg(r);
    const QPixmap pixmap = glows.get(key, QSizeF(2 * reach, 2 * reach), devicePixelRatio,
                                     s.glowSigma, [&](QPainter& canvas) {
                                         canvas.setPen(QPen(glow, s.glowStroke));
                                         canvas.setBrush(Qt::NoBrush);
                                         // The canvas has its own origin at its top left corner,
                                         // so the circle's centre is (reach, reach) there, not the
                                         // centre of the area.
                                         canvas.drawEllipse(QPointF(reach, reach), r, r);
                                     });
    // Puts the middle of the pixmap on the orb's centre; its edges fall outside the area by about
    // glowReach().
    painter.drawPixmap(QPointF(centre.x() - reach, centre.y() - reach), pixmap);
}

void OrbRingPainter::paintRings(QPainter& painter, const QSizeF& size) const {
    const Style& s = style();
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal r = radius(size.width());
    painter.setBrush(Qt::NoBrush);
    QPen ring(_ringColor, s.ringStroke);
    ring.setCapStyle(Qt::RoundCap);
    painter.setPen(ring);
    painter.drawEllipse(centre, r, r);

    // Measured between the two stroke centres: an outer radius of 96 gives an inner one of 82.
    const qreal inner = r - s.innerRingGap;
    painter.setPen(QPen(withOpacity(_ringColor, s.innerRingOpacity), s.innerRingStroke));
    painter.drawEllipse(centre, inner, inner);

    // Last, so that the arc covers the outer ring, whose radius it shares.
    paintArc(painter, centre, r);
}

void OrbRingPainter::paintArc(QPainter& painter, const QPointF& centre, qreal r) const {
    if (!_rotation) {
        return;
    }
    const Style& s = style();
    // A sweep gradient fixed in place: clear at angle 0, the ring colour from 120 degrees on.
    // Qt's conical gradient runs counter-clockwise (position 1 - angle / 360 here).
    QConicalGradient sweep(centre, 0);
    // The sweep's share of a full turn, 120 / 360 = 1/3. The stops therefore keep the solid colour
    // from position 0 to 2/3 and fade it to clear at 1, which is angle 0 again.
    const qreal solidFrom = s.arcSweep / (2 * M_PI);
    sweep.setColorAt(0, _ringColor);
    sweep.setColorAt(1 - solidFrom, _ringColor);
    sweep.setColorAt(1, withOpacity(_ringColor, 0));
    QPen pen(QBrush(sweep), s.arcStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A rotation of 0 starts the arc at the top. In the call below that is a start of 90 * 16 =
    // 1440 and a span of -120 * 16 = -1920, the minus sign making it run clockwise.
    const qreal start = *_rotation - M_PI / 2;
    // Qt's arcs run counter-clockwise in 1/16 degrees; ours clockwise.
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    painter.drawArc(box, qRound(-toDegrees(start) * 16), qRound(-toDegrees(s.arcSweep) * 16));
}
