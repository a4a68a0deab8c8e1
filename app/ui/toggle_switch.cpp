/*
 * Paints a switch from _value and reports presses without changing it. A press goes through the
 * Pressable callback to _onChanged with the opposite value; the picture changes only when the
 * owner answers with setValue. Size, shape and painting all start from trackRect and the shared
 * style, so they stay aligned.
 */
#include "app/ui/toggle_switch.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/ui/focus_ring.h"

const ToggleSwitch::Style& ToggleSwitch::style() {
    static const Style kStyle;
    return kStyle;
}

ToggleSwitch::ToggleSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : Pressable(parent), _value(value), _onChanged(std::move(onChanged)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // _value is read at the time of the press, so the callback gets the opposite of what is shown
    // then. With no callback a press changes nothing.
    setOnPressed([this] {
        if (_onChanged) {
            _onChanged(!_value);
        }
    });
    setAccessibleDescription(_value ? QStringLiteral("on") : QStringLiteral("off"));
}

// Does not call _onChanged, so the owner can call this from inside that callback without a loop.
void ToggleSwitch::setValue(bool value) {
    if (value == _value) {
        return;
    }
    _value = value;
    setAccessibleDescription(_value ? QStringLiteral("on") : QStringLiteral("off"));
    update();
}

QSize ToggleSwitch::sizeHint() const {
    // Room for the focus ring around the track.
    const int ring = static_cast<int>(std::ceil(FocusRing::kWidth + FocusRing::kGap));
    return {static_cast<int>(style().trackWidth) + 2 * ring,
            static_cast<int>(style().trackHeight) + 2 * ring};
}

QRectF ToggleSwitch::trackRect() const {
    const QSizeF track(style().trackWidth, style().trackHeight);
    // Centres the track, so a widget larger than its hint only gains margin.
    return {QPointF((width() - track.width()) / 2, (height() - track.height()) / 2), track};
}

QPainterPath ToggleSwitch::shape() const {
    QPainterPath path;
    const QRectF track = trackRect();
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    return path;
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::darkTheme();
    const QRectF track = trackRect();
    const qreal radius = track.height() / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_value) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colorScheme().primary);
        painter.drawRoundedRect(track, radius, radius);
        const qreal thumb = style().thumbOn;
        painter.setBrush(theme.colorScheme().onPrimary);
        // The thumb's centre is one radius from the track's end: 36 along a 52 by 32 track when
        // on, 16 when off.
        painter.drawEllipse(QPointF(track.right() - radius, track.center().y()), thumb / 2,
                            thumb / 2);
    } else {
        const QColor muted = theme.colors().textMuted;
        // A pen is centred on its path. Moving the path in by 1 keeps the 2-pixel outline inside
        // the track, and the radius drops from 16 to 15 to stay concentric.
        const qreal inset = style().outlineWidth / 2;
        painter.setPen(QPen(muted, style().outlineWidth));
        painter.setBrush(theme.colors().cardBackground);
        painter.drawRoundedRect(track.adjusted(inset, inset, -inset, -inset), radius - inset,
                                radius - inset);
        const qreal thumb = style().thumbOff;
        painter.setPen(Qt::NoPen);
        painter.setBrush(muted);
        painter.drawEllipse(QPointF(track.left() + radius, track.center().y()), thumb / 2,
                            thumb / 2);
    }
    FocusRing::paint(painter, focusVisible(), track, radius);
}
