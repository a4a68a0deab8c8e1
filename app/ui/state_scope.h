#pragma once

#include <functional>
#include <memory>
#include <typeindex>

#include <QObject>
#include <QWidget>

// How screens find the state objects: an object placed on a widget (its scope) can be looked
// up by type from that widget or any widget below it.
//
//   StateScope::provide(gate, authProvider);              // not owned
//   StateScope::provideLazy<VpnProvider>(subtree, make, dispose);  // made on first lookup
//   auto* auth = StateScope::read<AuthProvider>(this);    // once, no subscription
//   auto* vpn = StateScope::watch<VpnProvider>(this, [this] { refresh(); });
//
// A watcher is told on every changed() of the object and stops being told when it is
// destroyed (the watcher is the connection's context). An owned object is released (disposer,
// then delete) when its scope widget is destroyed. Look up from a widget that is already in
// the tree (give the parent at construction).
class StateScope : public QObject {
    Q_OBJECT

public:
    // Places object on scope; scope does not own it.
    template <typename T>
    static void provide(QWidget* scope, T& object) {
        auto* node = new StateScope(scope, typeid(T));
        node->_object = &object;
    }

    // Places an owned object on scope, made by factory on its first lookup; dispose runs
    // before it is deleted, when scope is destroyed.
    template <typename T>
    static void provideLazy(QWidget* scope, std::function<std::unique_ptr<T>()> factory,
                            std::function<void(T&)> dispose = {}) {
        auto* node = new StateScope(scope, typeid(T));
        node->_factory = [node, factory = std::move(factory), dispose = std::move(dispose)] {
            std::shared_ptr<T> made(factory().release(), [dispose](T* object) {
                if (object != nullptr && dispose) {
                    dispose(*object);
                }
                delete object;
            });
            node->_object = made.get();
            node->_owned = std::move(made);
        };
    }

    // The nearest object of type T on from or its ancestors, or null.
    template <typename T>
    static T* read(const QWidget* from) {
        return static_cast<T*>(find(from, typeid(T)));
    }

    // As read(), and onChanged runs on every T::changed() while watcher lives.
    template <typename T, typename Callback>
    static T* watch(QWidget* watcher, Callback onChanged) {
        T* object = read<T>(watcher);
        if (object != nullptr) {
            QObject::connect(object, &T::changed, watcher, std::move(onChanged));
        }
        return object;
    }

    ~StateScope() override;

private:
    StateScope(QWidget* scope, std::type_index type);
    static void* find(const QWidget* from, std::type_index type);
    void* object();

    std::type_index _type;
    void* _object = nullptr;
    std::shared_ptr<void> _owned;
    std::function<void()> _factory;
};
