#include "app/ui/circular_progress.h"

#include <QTest>

#include <gtest/gtest.h>

#include "tests/app/support/wait_until.h"

namespace {

TEST(CircularProgressTest, ArcGrowsToThreeQuartersAndShrinksEachCycle) {
    const struct {
        qreal seconds;
        qreal sweepFrom, sweepTo;
    } cases[] = {
        {0.0, 1.9, 2.1},     // a dot at the start
        {0.6665, 269, 271},  // head done, tail not moved: 270 degrees
        {1.3329, 1.9, 2.5},  // tail caught up
        {2.0, 269, 271},     // and again in the next cycle
    };
    for (const auto& c : cases) {
        const qreal sweep = CircularProgress::arcAt(c.seconds).sweepDegrees;
        EXPECT_GE(sweep, c.sweepFrom) << c.seconds;
        EXPECT_LE(sweep, c.sweepTo) << c.seconds;
    }
    // The whole keeps turning: the start moves between cycles.
    EXPECT_NE(CircularProgress::arcAt(0).startDegrees, CircularProgress::arcAt(1.333).startDegrees);
}

TEST(CircularProgressTest, AnimatesOnlyWhileShown) {
    QWidget window;
    auto* spinner = new CircularProgress(&window);
    spinner->setFixedSize(20, 20);
    int paints = 0;
    struct Counter : QObject {
        int* paints;
        bool eventFilter(QObject*, QEvent* event) override {
            *paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    counter.paints = &paints;
    spinner->installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&paints] { return paints > 5; }));
    spinner->hide();
    const int hidden = paints;
    runEventLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(paints, hidden);
}

}  // namespace
