#include "app/widgets/home/orb/connection_orb.h"

#include <cmath>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/announce.h"
#include "app/ui/focus_ring.h"
#include "app/widgets/home/orb/orb_ring_painter.h"

namespace {

Qt::CursorShape cursorOf(OrbLook::Cursor cursor) {
    switch (cursor) {
        case OrbLook::Cursor::wait:
            return Qt::WaitCursor;
        case OrbLook::Cursor::hand:
            return Qt::PointingHandCursor;
    }
    return Qt::PointingHandCursor;
}

}  // namespace

ConnectionOrb::ConnectionOrb(QWidget* parent)
    : Pressable(parent), _look(lookFor(_connectionState)), _inner(_look, _look.glowColor) {
    // No ink: the orb's picture changes only with its inputs and phase.
    setRippleEnabled(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(true);
    connect(this, &ConnectionOrb::clicked, this, &ConnectionOrb::runPress);
    connect(&_state, &ConnectionOrbState::frame, this, qOverload<>(&QWidget::update));
    _breath.setSingleShot(true);
    _breath.setTimerType(Qt::PreciseTimer);
    connect(&_breath, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    refreshPicture();
    setState(_connectionState);
}

OrbLook ConnectionOrb::lookFor(VpnConnectionState connectionState) {
    const AppTheme& theme = AppTheme::darkTheme();
    return OrbLook::of(connectionState, isConnected(connectionState), isBusy(connectionState),
                       theme.colorScheme(), theme.colors());
}

int ConnectionOrb::bleed() {
    return static_cast<int>(std::ceil(OrbRingPainter::glowReach(kSquare)));
}

QSize ConnectionOrb::sizeHint() const {
    return QSize(kSquare + 2 * bleed(), kSquare + 2 * bleed());
}

QRectF ConnectionOrb::squareRect() const {
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - kSquare / 2.0, centre.y() - kSquare / 2.0, kSquare, kSquare);
}

QPainterPath ConnectionOrb::shape() const {
    QPainterPath path;
    path.addRect(squareRect());
    return path;
}

void ConnectionOrb::setState(VpnConnectionState connectionState) {
    const OrbLook look = lookFor(connectionState);
    const bool changed = connectionState != _connectionState || look != _look;
    _connectionState = connectionState;
    _look = look;
    refreshCursor(mapFromGlobal(QCursor::pos()));
    Announce::name(
        this, _look.hint.isEmpty() ? _look.label : _look.label + QStringLiteral(", ") + _look.hint);
    refreshFrames();
    if (changed) {
        refreshPicture();
        update();
    }
}

void ConnectionOrb::refreshPicture() {
    _inner = OrbInner(_look, _look.glowColor);
    _softKey = QStringLiteral("soft %1 %2 %3")
                   .arg(_look.glowColor.name(QColor::HexArgb))
                   .arg(_look.glowOpacity)
                   .arg(isConnected(_connectionState));
}

void ConnectionOrb::runPress() {
    // A busy orb stays enabled, so that it keeps the keyboard focus; its press does nothing.
    switch (_look.press) {
        case OrbLook::Press::connect:
            emit connectRequested();
            return;
        case OrbLook::Press::disconnect:
            emit disconnectRequested();
            return;
        case OrbLook::Press::nothing:
            return;
    }
}

// The state's cursor over the square; the glow's room around it is not part of the control.
void ConnectionOrb::refreshCursor(const QPointF& pointer) {
    setCursor(squareRect().contains(pointer) ? cursorOf(_look.cursor) : Qt::ArrowCursor);
}

void ConnectionOrb::mouseMoveEvent(QMouseEvent* event) {
    refreshCursor(event->position());
    Pressable::mouseMoveEvent(event);
}

qreal ConnectionOrb::currentScale() const {
    return OrbLook::scale(isBusy(_connectionState), isConnected(_connectionState), _state.phase());
}

bool ConnectionOrb::breathes() const {
    return _look.moves && isVisible() && !isBusy(_connectionState);
}

// The busy arc turns visibly every display frame. Breathing moves the sharp ring by a fraction
// of a pixel per frame (the glow is soft): repainting once the ring has moved half a device
// pixel looks the same at about a fifth of the frames, and a timer set for that moment wakes
// the loop only for those.
void ConnectionOrb::refreshFrames() {
    _state.setWantsFrames(_look.moves && isVisible() && isBusy(_connectionState));
    if (!breathes()) {
        _breath.stop();
    } else if (!_breath.isActive()) {
        _breath.start(untilRingMoves());
    }
}

std::chrono::milliseconds ConnectionOrb::untilRingMoves() const {
    using std::chrono::milliseconds;
    constexpr qreal kVisibleMovePx = 0.5;
    constexpr milliseconds kStep{8};
    if (!_paintedScale) {
        return milliseconds(0);
    }
    const qreal ring = OrbRingPainter::radius(kSquare) * devicePixelRatioF();
    const double period = static_cast<double>(ConnectionOrbState::kPeriod.count());
    for (milliseconds wait = kStep; wait < ConnectionOrbState::kPeriod; wait += kStep) {
        const double phase = std::fmod(_state.phase() + wait.count() / period, 1.0);
        const qreal scale = OrbLook::scale(false, true, phase);
        if (std::abs(scale - *_paintedScale) * ring >= kVisibleMovePx) {
            return wait;
        }
    }
    return kStep;
}

void ConnectionOrb::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    _state.start();
    refreshFrames();
}

void ConnectionOrb::hideEvent(QHideEvent* event) {
    Pressable::hideEvent(event);
    refreshFrames();
}

void ConnectionOrb::paintBody(QPainter& painter, const QPointF& centre) const {
    QRadialGradient body(centre, kBodyDiameter / 2);
    body.setColorAt(0, withOpacity(_look.glowColor, kBodyCentreOpacity));
    body.setColorAt(0.5, withOpacity(_look.glowColor, kBodyMiddleOpacity));
    body.setColorAt(1, withOpacity(_look.glowColor, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawEllipse(centre, kBodyDiameter / 2, kBodyDiameter / 2);
}

void ConnectionOrb::paintEvent(QPaintEvent*) {
    ++_paintCount;
    const double phase = _state.phase();
    const QPointF centre = squareRect().center();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const bool busy = isBusy(_connectionState);
    const bool connected = isConnected(_connectionState);
    const bool breathing = connected && !busy;
    const qreal exact = OrbLook::scale(busy, connected, phase);
    const qreal scale = breathing ? snappedScale(exact) : exact;
    _paintedScale = scale;
    if (breathes()) {
        _breath.start(untilRingMoves());
    }
    painter.save();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-kSquare / 2.0, -kSquare / 2.0);
    const QPointF local(kSquare / 2.0, kSquare / 2.0);

    // Glow and body are soft, so one kept picture of both, scaled, looks the same as drawing
    // them at each scale; the rings, the arc and the centre stay vector-sharp. The body lies
    // inside the inner ring, so drawing it before the rings changes nothing.
    const OrbRingPainter ring(_look.ringColor, _look.glowColor, OrbLook::rotation(busy, phase),
                              connected, phase);
    const qreal reach = OrbRingPainter::glowReach(kSquare);
    const QSizeF softSize(kSquare + 2 * reach, kSquare + 2 * reach);
    const QPixmap soft =
        _glows.get(_softKey, softSize, devicePixelRatioF(), 0, [&](QPainter& canvas) {
            canvas.translate(reach, reach);
            ring.paintGlow(canvas, QSizeF(kSquare, kSquare), _blurs, devicePixelRatioF());
            paintBody(canvas, local);
        });
    // Breathing, nearest sampling: the picture is soft, and the scaled blit then takes Qt's
    // fast path (bilinear over the whole glow was most of a breathing frame's cost).
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !breathing);
    painter.drawPixmap(QPointF(-reach, -reach), soft);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ring.paintRings(painter, QSizeF(kSquare, kSquare));
    if (!breathing) {
        _inner.paint(painter, local);
    }
    if (focusVisible()) {
        // The focus ring's centre line lies kFocusRingGap outside the ring's.
        const qreal r = OrbRingPainter::radius(kSquare) + kFocusRingGap - FocusRing::kGap -
                        FocusRing::kWidth / 2;
        FocusRing::paint(painter, true, QRectF(local.x() - r, local.y() - r, 2 * r, 2 * r), r);
    }
    painter.restore();
    if (breathing) {
        paintKeptInner(painter, centre, scale);
    }
}

qreal ConnectionOrb::snappedScale(qreal scale) const {
    constexpr qreal kStepPx = 0.5;
    const qreal ring = OrbRingPainter::radius(kSquare) * devicePixelRatioF();
    return std::round(scale * ring / kStepPx) * kStepPx / ring;
}

// Text under a new scale is shaped and rasterised again; the breath passes through the same few
// snapped scales, so each one's centre is drawn once. The picture starts on a device pixel and
// carries the centre's fraction of a pixel, so the blit lands where direct painting would draw.
void ConnectionOrb::paintKeptInner(QPainter& painter, const QPointF& centre, qreal scale) {
    const qreal ratio = devicePixelRatioF();
    const QSizeF size = _inner.size() * scale + QSizeF(4, 4);
    const QPointF wanted = (centre - QPointF(size.width() / 2, size.height() / 2)) * ratio;
    const QPointF origin(std::floor(wanted.x()), std::floor(wanted.y()));
    const QPointF fraction = (wanted - origin) / ratio;
    const QString key = QStringLiteral("inner %1 %2 %3 %4 %5 %6")
                            .arg(_inner.label(), _inner.hint(), _look.glowColor.name())
                            .arg(scale, 0, 'g', 12)
                            .arg(fraction.x())
                            .arg(fraction.y());
    const QPixmap picture = _inners.get(key, size, ratio, 0, [&](QPainter& canvas) {
        canvas.translate(fraction + QPointF(size.width() / 2, size.height() / 2));
        canvas.scale(scale, scale);
        _inner.paint(canvas, QPointF(0, 0));
    });
    painter.drawPixmap(origin / ratio, picture);
}
