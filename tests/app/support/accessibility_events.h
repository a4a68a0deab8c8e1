#pragma once

#include <vector>

#include <QAccessible>
#include <QPointer>
#include <QString>

// The accessibility events the code under test raised. Qt passes none on while no assistive
// technology is listening (always so offscreen), so a test program that compiles
// accessibility_events.cpp in replaces QAccessible::updateAccessibility with this record.
class AccessibilityEvents {
public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        QString name;  // the object's accessible name when the event came
    };

    static std::vector<Event>& recorded();
    static void clear() { recorded().clear(); }
    // How many events of type came from object.
    static int count(QAccessible::Event type, const QObject* object);
};
