/*
 * Filters a widget's events up to its first paint, then removes itself; the filter runs before the
 * widget paints, so the signal waits for a zero timer.
 */
#include "app/ui/first_frame_watch.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstFrameWatch::FirstFrameWatch(QWidget* widget) : QObject(widget), _widget(widget) {
    widget->installEventFilter(this);
}

bool FirstFrameWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget && event->type() == QEvent::Paint) {
        _widget->removeEventFilter(this);
        QTimer::singleShot(0, this, &FirstFrameWatch::firstFrame);
    }
    return false;
}
