// The engine with Qt's windows plug-in (under Wine on the run's X server): the view's native
// window as a host adopts it, the way the Windows host does with SetParent.
#include <windows.h>

#include <gtest/gtest.h>
#include <QtWidgets/QWidget>

#include "engine_test_support.h"
#include "quillmere_engine.h"

namespace {

using quillmere::engine::test_support::kWaitMs;
using quillmere::engine::test_support::testAppPath;
using quillmere::engine::test_support::TestSettings;

constexpr wchar_t kHostClass[] = L"QuillmereEngineTestHost";

// A hidden top-level window of the test's own, standing in for the host's.
HWND makeHostWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kHostClass;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, kHostClass, L"host", WS_OVERLAPPEDWINDOW, 10, 10, 700, 520, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

struct AdoptionCase {
    bool adopted;
    bool shownAfterRedraw;
};

class ViewControllerWin32Test : public testing::TestWithParam<AdoptionCase> {};

// Only a view that a host made its child shows at the forced redraw, and then with the host's
// window; one no host took never shows as a window of its own.
TEST_P(ViewControllerWin32Test, AViewShowsWithTheHostThatAdoptedIt) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {}};
    const QuillmereProjectSettings view = settings.view();
    QuillmereViewController* controller = QuillmereViewControllerCreate(640, 480, &view);
    ASSERT_NE(controller, nullptr);
    auto* widget =
        static_cast<QWidget*>(QuillmereViewGetWidget(QuillmereViewControllerGetView(controller)));
    auto* native =
        static_cast<HWND>(QuillmereViewGetNativeWindow(QuillmereViewControllerGetView(controller)));
    HWND host = makeHostWindow();
    ASSERT_NE(host, nullptr);
    if (GetParam().adopted) {
        SetParent(native, host);
        MoveWindow(native, 0, 0, 640, 480, TRUE);
    }

    bool frameDrawn = false;
    QuillmereEngineSetNextFrameCallback(
        QuillmereViewControllerGetEngine(controller),
        [](void* drawn) { *static_cast<bool*>(drawn) = true; }, &frameDrawn);
    QuillmereViewControllerForceRedraw(controller);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameDrawn; }, kWaitMs));
    EXPECT_EQ(widget->isVisible(), GetParam().shownAfterRedraw);
    EXPECT_FALSE(IsWindowVisible(native)) << "visible before the host's window shows";

    ShowWindow(host, SW_SHOWNORMAL);
    QTest::qWait(100);
    EXPECT_EQ(IsWindowVisible(native) != FALSE, GetParam().shownAfterRedraw);

    QuillmereViewControllerDestroy(controller);
    DestroyWindow(host);
    UnregisterClassW(kHostClass, GetModuleHandleW(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Hosts, ViewControllerWin32Test,
                         testing::Values(AdoptionCase{true, true}, AdoptionCase{false, false}),
                         [](const testing::TestParamInfo<AdoptionCase>& info) {
                             return info.param.adopted ? "Adopted" : "NotAdopted";
                         });

}  // namespace
