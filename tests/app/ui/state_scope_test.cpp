/*
 * Checks how objects attached to a widget are found from its descendants: plain lookup, watching
 * for changes, and objects made on demand. Objects passed to provide() are locals of the test and
 * are compared by address, so a copy would fail. The lazy tests log creation and disposal to pin
 * down their order.
 */
#include "app/ui/state_scope.h"

#include <memory>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A stand-in state object with the one notification.
class Counter : public QObject {
    Q_OBJECT

public:
    void bump() {
        ++value;
        emit changed();
    }
    int value = 0;
    // receivers() is protected in QObject, so the count has to be exposed from inside the class.
    int listeners() const { return receivers(SIGNAL(changed())); }

signals:
    void changed();
};

struct Plain {
    int id = 0;
};

TEST(StateScopeTest, ReadFindsTheNearestObjectOfTheTypeUpTheTree) {
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    Plain outer{1};
    Plain inner{2};
    Counter counter;
    StateScope::provide(&root, outer);
    StateScope::provide(&root, counter);
    // Hides outer for middle and everything below it, while a lookup from root still finds outer.
    StateScope::provide(middle, inner);

    EXPECT_EQ(StateScope::read<Plain>(leaf), &inner);
    // The search includes the widget it starts from, not just its ancestors.
    EXPECT_EQ(StateScope::read<Plain>(&root), &outer);
    EXPECT_EQ(StateScope::read<Counter>(leaf), &counter);
    QWidget stranger;
    EXPECT_EQ(StateScope::read<Plain>(&stranger), nullptr);
}

TEST(StateScopeTest, WatcherIsToldOnEveryChangeUntilItIsDestroyed) {
    QWidget root;
    Counter counter;
    StateScope::provide(&root, counter);
    auto* watcher = new QWidget(&root);
    int told = 0;
    Counter* found = StateScope::watch<Counter>(watcher, [&told] { ++told; });
    ASSERT_EQ(found, &counter);

    counter.bump();
    counter.bump();
    EXPECT_EQ(told, 2);
    // Destroying the watcher has to end the subscription, or the next bump would still raise the
    // count.
    delete watcher;
    counter.bump();
    EXPECT_EQ(told, 2);
}

TEST(StateScopeTest, ReadingDoesNotSubscribe) {
    QWidget root;
    Counter counter;
    StateScope::provide(&root, counter);
    auto* reader = new QWidget(&root);
    StateScope::read<Counter>(reader);
    // Pairs with the watch test: read() must leave no connection behind, so later changes do not
    // reach the reader.
    EXPECT_EQ(counter.listeners(), 0);
}

TEST(StateScopeTest, LazyObjectIsMadeOnFirstLookupAndDisposedWithItsScope) {
    std::vector<std::string> events;
    // Held by pointer so the test can destroy the scope midway and then look at the log.
    auto scope = std::make_unique<QWidget>();
    auto* child = new QWidget(scope.get());
    StateScope::provideLazy<Plain>(
        scope.get(),
        [&events] {
            events.push_back("made");
            return std::make_unique<Plain>(Plain{7});
        },
        [&events](Plain& plain) { events.push_back("disposed " + std::to_string(plain.id)); });
    EXPECT_TRUE(events.empty());

    Plain* first = StateScope::read<Plain>(child);
    Plain* second = StateScope::read<Plain>(scope.get());
    ASSERT_NE(first, nullptr);
    // Lookups from the child and from the scope itself share one instance; a second creation would
    // also show up in the log.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->id, 7);
    scope.reset();
    // The 7 is read inside the dispose callback, so the object must still be alive when that runs.
    EXPECT_EQ(events, (std::vector<std::string>{"made", "disposed 7"}));
}

TEST(StateScopeTest, LazyObjectNeverLookedUpIsNeverMade) {
    int made = 0;
    {
        QWidget scope;
        StateScope::provideLazy<Plain>(&scope, [&made] {
            ++made;
            return std::make_unique<Plain>();
        });
    }
    // Checked after the scope is gone, so this also rules out creation during its destruction.
    EXPECT_EQ(made, 0);
}

}  // namespace

#include "state_scope_test.moc"
