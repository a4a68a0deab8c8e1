#pragma once

#include <QAccessible>

class QWidget;

// Tells assistive technology about a change a sighted user sees: an alert for an error that
// appeared, a name change for a status that now reads differently.
struct Announce {
    static void alert(QWidget* widget);
    // Sets the widget's accessible name and reports the change (only when it changed).
    static void name(QWidget* widget, const QString& name);
};
