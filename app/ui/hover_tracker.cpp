#include "app/ui/hover_tracker.h"

#include <QEvent>
#include <QWidget>

HoverTracker::HoverTracker(QWidget* widget) : QObject(widget), _widget(widget) {
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
    setClickable(true);
}

void HoverTracker::setClickable(bool clickable) {
    _widget->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool HoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::HoverEnter:
                setHovered(true);
                break;
            case QEvent::Leave:
            case QEvent::HoverLeave:
            case QEvent::Hide:
                setHovered(false);
                break;
            default:
                break;
        }
    }
    return false;
}

void HoverTracker::setHovered(bool hovered) {
    if (hovered == _hovered) {
        return;
    }
    _hovered = hovered;
    _widget->update();
    emit hoveredChanged(hovered);
}
