/*
 * Appends each accessibility update to one program-wide list, which count searches by type and
 * source object.
 */
#include "tests/app/support/accessibility_events.h"

#include <algorithm>

std::vector<AccessibilityEvents::Event>& AccessibilityEvents::recorded() {
    static std::vector<Event> events;
    return events;
}

int AccessibilityEvents::count(QAccessible::Event type, const QObject* object) {
    // The QPointer turns null once its object is destroyed, so events from a deleted object no
    // longer match its old address.
    return static_cast<int>(std::count_if(
        recorded().begin(), recorded().end(),
        [&](const Event& event) { return event.type == type && event.object.data() == object; }));
}

// Takes the place of Qt's own for this program (the executable's definition wins).
void QAccessible::updateAccessibility(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    AccessibilityEvents::recorded().push_back(
        {event->type(), event->object(), iface != nullptr ? iface->text(QAccessible::Name) : ""});
}
