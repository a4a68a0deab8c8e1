#pragma once

#include <functional>

#include <QPainterPath>
#include <QWidget>

#include "app/ui/hover_tracker.h"
#include "app/ui/ink_ripple.h"

// The base of the kit's tappable controls: hover with the hand cursor, a press ripple clipped
// to the control's shape, activation by a click inside the shape or by Enter/Space with
// keyboard focus (taken by Tab), an accessible button role, and an enabled switch that turns
// all of it off without changing the look. Subclasses paint and give their shape.
class Pressable : public QWidget {
    Q_OBJECT

public:
    explicit Pressable(QWidget* parent = nullptr);
    ~Pressable() override;

    void setOnPressed(std::function<void()> onPressed);
    // Taps do nothing while false (the look stays; the cursor becomes the arrow).
    void setActive(bool active);
    bool isActive() const { return _active && static_cast<bool>(_onPressed); }
    bool hovered() const { return _hover->hovered(); }
    // Focus from the keyboard: the focus ring shows.
    bool focusVisible() const { return _focusVisible && hasFocus(); }
    // Runs the action as a tap would (nothing while inactive).
    void trigger();
    // Controls that have no ink (the orb) turn the ripple off.
    void setRippleEnabled(bool enabled) { _rippleEnabled = enabled; }

signals:
    // After the action ran, for observers (tests, accessibility).
    void pressed();

protected:
    // The control's shape in widget coordinates: hit area and ripple clip.
    virtual QPainterPath shape() const;
    void paintRipple(QPainter& painter, const QColor& color) const;
    // The pointer entered or left (or the control was hidden under it). Repaints; controls
    // whose look ignores hover override it with nothing.
    virtual void hoverChanged(bool hovered);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refreshCursor();
    void setFocusVisible(bool visible);

    std::function<void()> _onPressed;
    bool _active = true;
    bool _pressedInside = false;
    bool _rippleEnabled = true;
    bool _focusVisible = false;
    HoverTracker* _hover;
    InkRipple* _ripple;
};
