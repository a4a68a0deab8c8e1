#include "app/ui/pressable.h"

#include "app/ui/focus_ring.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace {

// Screen readers see a kit control as a button that can be pressed.
class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(Pressable* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {
        addControllingSignal(QStringLiteral("pressed()"));
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<Pressable*>(widget())->trigger();
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = !static_cast<const Pressable*>(widget())->isActive();
        return state;
    }
};

QAccessibleInterface* pressableAccessibleFactory(const QString&, QObject* object) {
    if (auto* pressable = qobject_cast<Pressable*>(object)) {
        return new PressableAccessible(pressable);
    }
    return nullptr;
}

void installAccessibleFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(pressableAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

Pressable::Pressable(QWidget* parent)
    : QWidget(parent), _hover(new HoverTracker(this)), _ripple(new InkRipple(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::TabFocus);
    installAccessibleFactoryOnce();
    connect(_hover, &HoverTracker::hoveredChanged, this,
            [this](bool hovered) { hoverChanged(hovered); });
    refreshCursor();
}

// A control destroyed under the pointer still gets a leave event from ~QWidget, when the
// subclass behind hoverChanged() is already gone.
Pressable::~Pressable() {
    disconnect(_hover, nullptr, this, nullptr);
}

void Pressable::hoverChanged(bool) {
    update();
}

void Pressable::setOnPressed(std::function<void()> onPressed) {
    _onPressed = std::move(onPressed);
    refreshCursor();
}

void Pressable::setActive(bool active) {
    if (active == _active) {
        return;
    }
    _active = active;
    refreshCursor();
    update();
}

void Pressable::refreshCursor() {
    _hover->setClickable(isActive());
}

QPainterPath Pressable::shape() const {
    QPainterPath path;
    path.addRect(rect());
    return path;
}

void Pressable::paintRipple(QPainter& painter, const QColor& color) const {
    _ripple->paint(painter, shape(), color);
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    _pressedInside =
        event->button() == Qt::LeftButton && isActive() && shape().contains(event->position());
    if (_pressedInside) {
        if (_rippleEnabled) {
            _ripple->press(event->position(), shape().boundingRect());
        }
        event->accept();
        return;
    }
    event->ignore();
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressedInside) {
        event->ignore();
        return;
    }
    _pressedInside = false;
    _ripple->release();
    if (shape().contains(event->position())) {
        trigger();
    }
}

void Pressable::keyPressEvent(QKeyEvent* event) {
    const bool activation = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                            event->key() == Qt::Key_Space;
    if (!activation || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (isActive()) {
        if (_rippleEnabled) {
            _ripple->press(shape().boundingRect().center(), shape().boundingRect());
            _ripple->release();
        }
        trigger();
    }
}

// QWidget's own focus handlers only repaint; the focus ring decides that here.
void Pressable::focusInEvent(QFocusEvent* event) {
    setFocusVisible(FocusRing::showsFor(event->reason()));
}

void Pressable::focusOutEvent(QFocusEvent*) {
    setFocusVisible(false);
}

// Focus that shows nothing (a window handing focus to its first control) repaints nothing.
void Pressable::setFocusVisible(bool visible) {
    if (visible != _focusVisible) {
        _focusVisible = visible;
        update();
    }
}

void Pressable::trigger() {
    if (!isActive()) {
        return;
    }
    // The action may replace this widget's whole screen, deleting it.
    QPointer<Pressable> self(this);
    const auto action = _onPressed;
    action();
    if (self) {
        emit pressed();
    }
}
