/*
 * Checks that controls leave room inside their own bounds for the whole keyboard focus ring, as
 * anything painted outside a widget is cut off. Each case is a function that builds a control
 * inside a parent. The test shows the parent, gives the control focus with the Tab reason, renders
 * the control alone and probes one pixel on each side of the ring.
 */
#include <functional>
#include <memory>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/action_button.h"
#include "app/ui/focus_ring.h"
#include "app/widgets/home/dashboard/error_banner.h"
#include "app/widgets/home/nav/nav_item.h"
#include "app/widgets/home/nav/sidebar_nav.h"
#include "tests/app/support/paint_probe.h"

namespace {

// A focused control in its parent, and the rectangle its focus ring is drawn around (asked once
// the parent is shown and laid out).
struct Focused {
    // Owns the control, so neither the pointer nor the shape function below may be used once it is
    // gone.
    std::unique_ptr<QWidget> parent;
    Pressable* control = nullptr;
    std::function<QRectF()> shape;
};

struct RingCase {
    const char* name;
    // A function and not a ready widget, so that nothing is built before the test itself runs.
    std::function<Focused()> make;
};

// An index past the list of entries picks the sign-out entry, as 4 does when there are four view
// entries.
Focused sidebarEntry(int index) {
    auto sidebar = std::make_unique<SidebarNav>(0, nullptr);
    sidebar->resize(SidebarNav::kWidth, 720);
    NavItem* entry = index < static_cast<int>(sidebar->entries().size())
                         ? sidebar->entries()[static_cast<size_t>(index)]
                         : sidebar->signOutEntry();
    // Moving the pointer does not move the widget, so the captured entry stays valid.
    return {std::move(sidebar), entry, [entry] { return entry->boxRect(); }};
}

Focused bannerRetry() {
    auto banner = std::make_unique<ErrorBanner>(nullptr);
    banner->setMessage(QStringLiteral("Connection failed"));
    banner->resize(600, banner->sizeHint().height());
    ActionButton* retry = banner->retryButton();
    return {std::move(banner), retry, [retry] { return retry->capsuleRect(); }};
}

Focused filledRetry() {
    auto holder = std::make_unique<QWidget>();
    auto* retry = new ActionButton(ActionButton::Kind::filled, QStringLiteral("Retry"), Qt::blue,
                                   std::nullopt, holder.get());
    retry->resize(retry->sizeHint());
    // The holder is exactly as large as the button and lends the ring no extra room.
    holder->resize(retry->size());
    return {std::move(holder), retry, [retry] { return retry->capsuleRect(); }};
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of RingCase.
void PrintTo(const RingCase& c, std::ostream* out) {
    *out << c.name;
}

class FocusRingRoomTest : public testing::TestWithParam<RingCase> {};

// The ring's centre line runs kGap + kWidth / 2 outside the shape; at the middle of each of
// its four sides the pixel inside the control must be the ring's colour.
TEST_P(FocusRingRoomTest, AFocusedControlDrawsItsWholeRing) {
    Focused focused = GetParam().make();
    focused.parent->show();
    focused.parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(focused.parent.get()));
    // The window hands its first control focus on activation, which shows no ring; Tab does.
    focused.control->clearFocus();
    focused.control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused.control->hasFocus());
    ASSERT_TRUE(focused.control->focusVisible()) << "the ring shows for focus from the keyboard";
    const QImage image = renderWidget(*focused.control);

    const qreal out = FocusRing::kGap + FocusRing::kWidth / 2;
    const QRectF line = focused.shape().adjusted(-out, -out, out, out);
    const QPointF probes[] = {
        {line.center().x(), line.top()},
        {line.center().x(), line.bottom()},
        {line.left(), line.center().y()},
        {line.right(), line.center().y()},
    };
    for (const QPointF& probe : probes) {
        // Floor, not a plain cast: -0.5 would be cast to 0 and pass as inside, while floor gives
        // -1 and the bounds check fails as it must.
        const QPoint pixel(static_cast<int>(std::floor(probe.x())),
                           static_cast<int>(std::floor(probe.y())));
        SCOPED_TRACE(testing::Message() << "at " << pixel.x() << "," << pixel.y());
        ASSERT_TRUE(image.rect().contains(pixel)) << "the ring lies outside the control";
        EXPECT_TRUE(colourNear(pixelAt(image, pixel), FocusRing::color(), 40));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FocusRingRoomTest,
    testing::Values(RingCase{"firstSidebarEntry", [] { return sidebarEntry(0); }},
                    RingCase{"lastViewEntry", [] { return sidebarEntry(3); }},
                    RingCase{"signOut", [] { return sidebarEntry(4); }},
                    RingCase{"bannerRetry", bannerRetry}, RingCase{"serverListRetry", filledRetry}),
    [](const testing::TestParamInfo<RingCase>& info) { return info.param.name; });

}  // namespace
