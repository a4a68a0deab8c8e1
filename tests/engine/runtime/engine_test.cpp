/*
 * Drives the next-frame callback of a real view controller and checks when it fires, how often and
 * for which registration. The fixture creates the controller from a test app module and filters
 * the events of the view's widget, which lets a test tell a painted frame from a requested one.
 * Tests register onFrame with a FrameRecord, cause frames by a forced redraw or by showing the
 * widget, run the Qt event loop and then read the record.
 */
#include <gtest/gtest.h>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>

#include "engine_test_support.h"
#include "quillmere_engine.h"

namespace {

using quillmere::engine::test_support::kWaitMs;
using quillmere::engine::test_support::testAppPath;
using quillmere::engine::test_support::TestSettings;

// Counts the paint events the view receives, on screen or offscreen.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // False passes the event on to the widget; true would swallow the paint and leave the view
        // undrawn.
        return false;
    }
};

// One record per registration, passed as user data. The tests share onFrame, so the record is what
// tells two registrations apart; view has to be set before the callback can run.
struct FrameRecord {
    int calls = 0;
    QWidget* view = nullptr;
    bool labelLaidOut = false;
};

// Looks the label up during the call, so the result tells whether the content was laid out by
// then. A missing label and one with no width or height both give false.
void onFrame(void* userData) {
    auto* record = static_cast<FrameRecord*>(userData);
    ++record->calls;
    const auto* label = record->view->findChild<QLabel*>(QStringLiteral("basicAppLabel"));
    record->labelLaidOut = label != nullptr && !label->geometry().isEmpty();
}

class NextFrameTest : public testing::Test {
protected:
    void SetUp() override {
        // Held in a member because view() returns pointers into these strings.
        settings = TestSettings{testAppPath("basic_app.so"), "", "", {}};
        const QuillmereProjectSettings view = settings.view();
        controller = QuillmereViewControllerCreate(640, 480, &view);
        ASSERT_NE(controller, nullptr);
        engine = QuillmereViewControllerGetEngine(controller);
        widget = static_cast<QWidget*>(
            QuillmereViewGetWidget(QuillmereViewControllerGetView(controller)));
        widget->installEventFilter(&counter);
    }
    void TearDown() override { QuillmereViewControllerDestroy(controller); }

    // Forces a frame and waits until the view has painted it.
    bool drawFrame() {
        // Read before the redraw is forced, so that earlier paints don't end the wait: after 3
        // paints, it takes a fourth.
        const int before = counter.paints;
        QuillmereViewControllerForceRedraw(controller);
        const bool drawn = QTest::qWaitFor([&] { return counter.paints > before; }, kWaitMs);
        QCoreApplication::processEvents();
        return drawn;
    }

    TestSettings settings;
    QuillmereViewController* controller = nullptr;
    QuillmereEngine* engine = nullptr;
    QWidget* widget = nullptr;
    PaintCounter counter;
};

// The widget stays hidden, so the forced redraw alone must bring the frame. Two further frames
// leave calls at 1, which shows that a registration is used up by its first call.
TEST_F(NextFrameTest, FiresOnceWhileTheViewIsHidden) {
    FrameRecord record{0, widget, false};
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &record);
    EXPECT_EQ(record.calls, 0);

    QuillmereViewControllerForceRedraw(controller);

    ASSERT_TRUE(QTest::qWaitFor([&] { return record.calls > 0; }, kWaitMs));
    EXPECT_FALSE(widget->isVisible());
    EXPECT_TRUE(record.labelLaidOut) << "the frame must already hold the app's content";
    ASSERT_TRUE(drawFrame());
    ASSERT_TRUE(drawFrame());
    EXPECT_EQ(record.calls, 1);
}

TEST_F(NextFrameTest, FiresOnceWhenTheShownViewPaints) {
    FrameRecord record{0, widget, false};
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &record);

    // No redraw is forced here: showing the widget has to be enough to produce the first frame.
    widget->show();

    ASSERT_TRUE(QTest::qWaitFor([&] { return record.calls > 0; }, kWaitMs));
    EXPECT_TRUE(record.labelLaidOut);
    ASSERT_TRUE(drawFrame());
    widget->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(record.calls, 1);
}

TEST_F(NextFrameTest, DoesNotFireBeforeAFrameIsDrawn) {
    FrameRecord record{0, widget, false};
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &record);

    QCoreApplication::processEvents();

    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(record.calls, 0);
}

// Both registrations use the same function, so only the separate records show which one ran.
TEST_F(NextFrameTest, LaterCallbackReplacesOneThatHasNotFired) {
    FrameRecord replaced{0, widget, false};
    FrameRecord current{0, widget, false};
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &replaced);
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &current);

    ASSERT_TRUE(drawFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return current.calls > 0; }, kWaitMs));

    EXPECT_EQ(current.calls, 1);
    EXPECT_EQ(replaced.calls, 0);
}

TEST_F(NextFrameTest, ClearedCallbackDoesNotFire) {
    FrameRecord record{0, widget, false};
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &record);
    QuillmereEngineSetNextFrameCallback(engine, nullptr, nullptr);

    ASSERT_TRUE(drawFrame());
    ASSERT_TRUE(drawFrame());

    EXPECT_EQ(record.calls, 0);
}

TEST_F(NextFrameTest, CallbackSetAgainFiresOnTheNextFrame) {
    FrameRecord first{0, widget, false};
    FrameRecord second{0, widget, false};
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &first);
    ASSERT_TRUE(drawFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.calls > 0; }, kWaitMs));

    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &second);
    ASSERT_TRUE(drawFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.calls > 0; }, kWaitMs));
    // A third frame, with nothing registered, would raise a count to 2 if either callback were
    // repeated.
    ASSERT_TRUE(drawFrame());

    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(NextFrameTest, PendingCallbackDoesNotFireAfterDestruction) {
    FrameRecord record{0, widget, false};
    QuillmereEngineSetNextFrameCallback(engine, &onFrame, &record);
    // The loop isn't run between this request and the destruction, so the callback is still
    // pending when its controller goes away.
    QuillmereViewControllerForceRedraw(controller);

    QuillmereViewControllerDestroy(controller);
    // Keeps TearDown from passing the destroyed controller a second time.
    controller = nullptr;
    QCoreApplication::processEvents();

    EXPECT_EQ(record.calls, 0);
}

}  // namespace
