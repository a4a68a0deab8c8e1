/*
 * Turns a widget's enter, leave and hide events into one hovered flag and signals only real
 * changes, without consuming the events.
 */
#include "app/ui/hover_tracker.h"

#include <QEvent>
#include <QWidget>

HoverTracker::HoverTracker(QWidget* widget) : QObject(widget), _widget(widget) {
    // Enter and leave events only: WA_Hover would repaint on every crossing.
    widget->installEventFilter(this);
}

void HoverTracker::setClickable(bool clickable) {
    _widget->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool HoverTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget) {
        switch (event->type()) {
            case QEvent::Enter:
                setHovered(true);
                break;
            case QEvent::Leave:
            // A widget can be hidden with the pointer still over it, so hiding ends the hover as
            // well; a leave that also arrives changes nothing.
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
    emit hoveredChanged(hovered);
}
