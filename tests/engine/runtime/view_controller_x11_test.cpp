// The engine on a real X server (Xvfb): native windows, and the host's start-up flow of
// showing its window on the engine's first frame.
#include <gtest/gtest.h>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <memory>
#include <optional>

#include "engine_test_support.h"
#include "quillmere_engine.h"
#include "x11_probe.h"

namespace {

using quillmere::engine::test_support::kWaitMs;
using quillmere::engine::test_support::testAppPath;
using quillmere::engine::test_support::TestSettings;
using quillmere::engine::test_support::X11Probe;

// Gives each test a fresh probe and a 640x480 controller. The window stays empty unless a test
// makes one to adopt the view.
class ViewControllerX11Test : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs; it then meets a
        // null controller, which destroy accepts.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server (Xvfb)";
        ASSERT_TRUE(probe.connected());
        settings = TestSettings{testAppPath("basic_app.so"), "", "", {}};
        const QuillmereProjectSettings view = settings.view();
        controller = QuillmereViewControllerCreate(640, 480, &view);
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override {
        // The host window goes first and takes an adopted view with it, so the controller is
        // destroyed after its view.
        window.reset();
        QuillmereViewControllerDestroy(controller);
    }

    QWidget* viewWidget() {
        return static_cast<QWidget*>(
            QuillmereViewGetWidget(QuillmereViewControllerGetView(controller)));
    }

    X11Probe probe;
    TestSettings settings;
    QuillmereViewController* controller = nullptr;
    std::unique_ptr<QWidget> window;
};

TEST_F(ViewControllerX11Test, NativeWindowIsAnX11WindowOfTheViewsSize) {
    void* native = QuillmereViewGetNativeWindow(QuillmereViewControllerGetView(controller));
    ASSERT_NE(native, nullptr);
    QCoreApplication::processEvents();

    // The native handle is an X window id carried in a pointer. The probe asks the server over its
    // own connection, so the size is the server's answer and not Qt's cached one.
    const auto state = probe.window(reinterpret_cast<uintptr_t>(native));

    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->width, 640);
    EXPECT_EQ(state->height, 480);
}

struct ShowOnFrame {
    QWidget* window = nullptr;
    int calls = 0;
    bool hadContent = false;
};

void showWindow(void* userData) {
    auto* record = static_cast<ShowOnFrame*>(userData);
    ++record->calls;
    // Looked up before show(), so it records whether the app had filled the view by the time the
    // window appears.
    record->hadContent =
        record->window->findChild<QLabel*>(QStringLiteral("basicAppLabel")) != nullptr;
    record->window->show();
}

TEST_F(ViewControllerX11Test, HiddenHostWindowIsShownOnTheFirstFrameOnce) {
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Quillmere"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewWidget());
    window->resize(640, 480);
    ShowOnFrame record{window.get(), 0, false};

    // The callback is set before the redraw is forced, since that redraw is what brings the frame
    // while the window is still hidden.
    QuillmereEngineSetNextFrameCallback(QuillmereViewControllerGetEngine(controller), &showWindow,
                                        &record);
    QuillmereViewControllerForceRedraw(controller);

    ASSERT_TRUE(QTest::qWaitFor([&] { return record.calls > 0; }, kWaitMs));
    EXPECT_TRUE(record.hadContent);
    const auto topLevel = static_cast<uintptr_t>(window->winId());
    // Showing is asynchronous on X, so the test polls the server until the window is mapped.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto state = probe.window(topLevel);
            return state && state->viewable;
        },
        kWaitMs));
    // Waits for exposure first so that the following repaint is real. Further frames must not call
    // the callback again: it serves one frame and is then dropped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
    QuillmereViewControllerForceRedraw(controller);
    viewWidget()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(record.calls, 1);
}

TEST_F(ViewControllerX11Test, MonitorDpiIsTheScreensAt100Percent) {
    void* monitor = QuillmereGetMonitorForPoint(10, 10);
    ASSERT_NE(monitor, nullptr);

    // 96 DPI is the usual value for 100 percent scaling.
    EXPECT_EQ(QuillmereGetDpiForMonitor(monitor), 96U);
}

}  // namespace
