#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

// Gives the kit's plain widgets the role a screen reader should hear (Qt reports a plain
// QWidget as a client area): install once per class, before its first lookup, e.g. in the
// constructor.
//
//   AccessibleRole::install<TextLabel, QAccessible::StaticText>();
class AccessibleRole {
public:
    template <typename T, QAccessible::Role kRole>
    static void install() {
        static const bool installed = [] {
            QAccessible::installFactory(&factory<T, kRole>);
            return true;
        }();
        (void)installed;
    }

private:
    template <typename T, QAccessible::Role kRole>
    static QAccessibleInterface* factory(const QString& className, QObject* object) {
        if (className != QLatin1StringView(T::staticMetaObject.className())) {
            return nullptr;
        }
        auto* widget = qobject_cast<T*>(object);
        return widget != nullptr ? new QAccessibleWidget(widget, kRole) : nullptr;
    }
};
