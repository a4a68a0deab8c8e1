#include "app/ui/state_scope.h"

StateScope::StateScope(QWidget* scope, std::type_index type) : QObject(scope), _type(type) {}

StateScope::~StateScope() {
    // Dispose while the scope widget still exists, before QObject drops the children.
    _owned.reset();
}

void* StateScope::object() {
    if (_object == nullptr && _factory) {
        auto factory = std::move(_factory);
        _factory = nullptr;
        factory();
    }
    return _object;
}

void* StateScope::find(const QWidget* from, std::type_index type) {
    for (const QWidget* widget = from; widget != nullptr; widget = widget->parentWidget()) {
        const auto nodes = widget->findChildren<StateScope*>(Qt::FindDirectChildrenOnly);
        // The latest placement on one widget wins.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if ((*it)->_type == type) {
                return (*it)->object();
            }
        }
    }
    return nullptr;
}
