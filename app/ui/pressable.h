#pragma once

#include <QAbstractButton>
#include <QPainterPath>

#include "app/ui/hover_tracker.h"
#include "app/ui/ink_ripple.h"

// The base of the kit's tappable controls: a QAbstractButton (clicked(), Space, the enabled
// state and the accessible button come from Qt) whose hit area is the control's shape, with
// hover and the hand cursor, a press ripple clipped to the shape, Enter as a second
// activation key and a focus ring for focus taken from the keyboard. A disabled control keeps
// its look; only the cursor becomes the arrow. Subclasses paint and give their shape.
class Pressable : public QAbstractButton {
    Q_OBJECT

public:
    explicit Pressable(QWidget* parent = nullptr);
    ~Pressable() override;

    bool hovered() const { return _hover->hovered(); }
    // Focus from the keyboard: the focus ring shows.
    bool focusVisible() const { return _focusVisible && hasFocus(); }
    // Controls that have no ink (the orb) turn the ripple off.
    void setRippleEnabled(bool enabled) { _rippleEnabled = enabled; }

protected:
    // The control's shape in widget coordinates: hit area and ripple clip.
    virtual QPainterPath shape() const;
    bool hitButton(const QPoint& position) const override;
    void paintRipple(QPainter& painter, const QColor& color) const;
    // The pointer entered or left (or the control was hidden under it). Repaints; controls
    // whose look ignores hover override it with nothing.
    virtual void hoverChanged(bool hovered);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setFocusVisible(bool visible);
    void rippleFromCentre();

    bool _rippleEnabled = true;
    bool _focusVisible = false;
    HoverTracker* _hover;
    InkRipple* _ripple;
};
