#pragma once

#include <QObject>

class QWidget;

// Follows the pointer over a widget: hovered() is true between enter and leave, and the
// widget shows the hand cursor while clickable. Emits hoveredChanged on each change (the
// widget decides whether that repaints).
class HoverTracker : public QObject {
    Q_OBJECT

public:
    explicit HoverTracker(QWidget* widget);

    bool hovered() const { return _hovered; }
    // The hand cursor while true, the arrow otherwise.
    void setClickable(bool clickable);

signals:
    void hoveredChanged(bool hovered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);

    QWidget* _widget;
    bool _hovered = false;
};
