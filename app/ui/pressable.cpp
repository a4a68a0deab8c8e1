#include "app/ui/pressable.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/ui/focus_ring.h"

namespace {

bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

Pressable::Pressable(QWidget* parent)
    : QAbstractButton(parent), _hover(new HoverTracker(this)), _ripple(new InkRipple(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A click does not take focus: the ring belongs to the keyboard.
    setFocusPolicy(Qt::TabFocus);
    connect(_hover, &HoverTracker::hoveredChanged, this,
            [this](bool hovered) { hoverChanged(hovered); });
    _hover->setClickable(isEnabled());
}

// A control destroyed under the pointer still gets a leave event from ~QWidget, when the
// subclass behind hoverChanged() is already gone.
Pressable::~Pressable() {
    disconnect(_hover, nullptr, this, nullptr);
}

void Pressable::hoverChanged(bool) {
    update();
}

QPainterPath Pressable::shape() const {
    QPainterPath path;
    path.addRect(rect());
    return path;
}

bool Pressable::hitButton(const QPoint& position) const {
    return shape().contains(QPointF(position));
}

void Pressable::paintRipple(QPainter& painter, const QColor& color) const {
    _ripple->paint(painter, shape(), color);
}

void Pressable::rippleFromCentre() {
    if (_rippleEnabled) {
        const QRectF bounds = shape().boundingRect();
        _ripple->press(bounds.center(), bounds);
    }
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    if (isDown() && _rippleEnabled) {
        _ripple->press(event->position(), shape().boundingRect());
    }
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    _ripple->release();
    QAbstractButton::mouseReleaseEvent(event);
}

// Space is the button's own key (down on press, click on release); Enter clicks at once.
void Pressable::keyPressEvent(QKeyEvent* event) {
    if (isEnterKey(event->key())) {
        if (!event->isAutoRepeat() && isEnabled()) {
            rippleFromCentre();
            _ripple->release();
            click();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && isEnabled()) {
        rippleFromCentre();
    }
    QAbstractButton::keyPressEvent(event);
}

void Pressable::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        _ripple->release();
    }
    QAbstractButton::keyReleaseEvent(event);
}

// QWidget's own focus handlers only repaint; the focus ring decides that here.
void Pressable::focusInEvent(QFocusEvent* event) {
    setFocusVisible(FocusRing::showsFor(event->reason()));
}

void Pressable::focusOutEvent(QFocusEvent*) {
    if (isDown()) {
        setDown(false);
    }
    setFocusVisible(false);
}

void Pressable::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        _hover->setClickable(isEnabled());
        update();
    }
}

bool Pressable::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    // The style asks buttons for hover events, which repaint on every crossing; the hover
    // tracker repaints only controls whose look changes.
    if (event->type() == QEvent::Polish) {
        setAttribute(Qt::WA_Hover, false);
    }
    return handled;
}

// Focus that shows nothing (a window handing focus to its first control) repaints nothing.
void Pressable::setFocusVisible(bool visible) {
    if (visible != _focusVisible) {
        _focusVisible = visible;
        update();
    }
}
