/*
 * Passes alerts and name changes for a widget to Qt's accessibility layer, skipping a name the
 * widget already has.
 */
#include "app/ui/announce.h"

#include <QWidget>

void Announce::alert(QWidget* widget) {
    QAccessibleEvent event(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void Announce::name(QWidget* widget, const QString& name) {
    if (widget->accessibleName() == name) {
        return;
    }
    // Qt reports the name change itself.
    widget->setAccessibleName(name);
}
