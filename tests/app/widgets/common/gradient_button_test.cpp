/*
 * Checks a gradient button's pixels, its presses and its loading state. The widget is larger than
 * the visible button, as it leaves room for a shadow, so the tests aim at points taken from
 * buttonRect() and not from the widget's own size. The fixture counts runs of the action in one
 * counter, which shows both that a press worked and that one was ignored. Tests that send input
 * show the window first; the gradient test only renders.
 */
#include "app/widgets/common/gradient_button.h"

#include <memory>

#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/icons.h"
#include "quillmere/brand/brand_palette.h"
#include "tests/app/support/paint_probe.h"
#include "tests/app/support/wait_until.h"

namespace {

const QColor kPrimary = QColor::fromRgba(BrandPalette::kPrimary);
const QColor kTertiary = QColor::fromRgba(BrandPalette::kTertiary);

class GradientButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        button = new GradientButton(
            "Sign In", [this] { ++presses; }, false, Icons::login, window.get());
        const QMargins bleed = GradientButton::shadowBleed();
        // The shadow's room is added on both sides, which leaves exactly 380 pixels for the button
        // itself.
        button->setGeometry(0, 0, 380 + bleed.left() + bleed.right(), button->sizeHint().height());
        window->resize(button->size());
    }

    void show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QPoint middle() const { return button->buttonRect().center().toPoint(); }

    std::unique_ptr<QWidget> window;
    GradientButton* button = nullptr;
    int presses = 0;
};

TEST_F(GradientButtonTest, IsFortyEightHighWithTheGradientFromPrimaryToTertiary) {
    const QRectF box = button->buttonRect();
    EXPECT_EQ(box.height(), 48);
    EXPECT_EQ(box.width(), 380);
    const QImage image = renderWidget(*button);
    const int y = static_cast<int>(box.center().y());
    EXPECT_TRUE(
        colourNear(pixelAt(image, QPoint(static_cast<int>(box.left()) + 2, y)), kPrimary, 8));
    // right() lies one past the last column, so minus 3 is the third column from the right, as
    // left() plus 2 is the third from the left.
    EXPECT_TRUE(
        colourNear(pixelAt(image, QPoint(static_cast<int>(box.right()) - 3, y)), kTertiary, 8));
    // The violet shadow shows under the button, not above it.
    const QColor below = pixelAt(
        image, QPoint(static_cast<int>(box.center().x()), static_cast<int>(box.bottom()) + 5));
    const QColor above =
        pixelAt(image, QPoint(static_cast<int>(box.center().x()), static_cast<int>(box.top()) - 5));
    // Alpha can be compared because the button is rendered without its window, with nothing opaque
    // behind the shadow.
    EXPECT_GT(below.alpha(), above.alpha() + 5);
    EXPECT_GT(below.blue(), below.green());
}

TEST_F(GradientButtonTest, TapRunsTheActionUnlessLoading) {
    show();
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(button, Qt::LeftButton, {}, middle());
    EXPECT_EQ(presses, 1);
    // Presses in the shadow's room are not on the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(presses, 1);

    // While loading, neither the click nor Return may add to the one press counted above.
    button->setLoading(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, middle());
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(GradientButtonTest, LoadingShowsASpinnerInsteadOfIconAndLabel) {
    show();
    const QImage idle = renderWidget(*button);
    button->setLoading(true);
    // Finds child widgets at any depth, so while loading the spinner must be the only one.
    const auto spinners = button->findChildren<QWidget*>();
    ASSERT_EQ(spinners.size(), 1);
    EXPECT_TRUE(spinners.front()->isVisible());
    EXPECT_EQ(spinners.front()->size(), QSize(20, 20));
    const QPointF offCentre =
        QRectF(spinners.front()->geometry()).center() - button->buttonRect().center();
    // Whole-pixel placement can miss the centre by half a pixel each way, and 0.5 + 0.5 is the 1.0
    // allowed.
    EXPECT_LE(offCentre.manhattanLength(), 1.0);
    // The label's white ink is gone from the left of the centre.
    const QImage loading = renderWidget(*button);
    int idleInk = 0;
    int loadingInk = 0;
    // From 60 to 16 pixels left of the centre; the spinner, 20 wide, reaches only about 10, so its
    // own ink is not counted.
    for (int x = middle().x() - 60; x < middle().x() - 15; ++x) {
        idleInk += pixelAt(idle, QPoint(x, middle().y())).lightness() > 200 ? 1 : 0;
        loadingInk += pixelAt(loading, QPoint(x, middle().y())).lightness() > 200 ? 1 : 0;
    }
    EXPECT_GT(idleInk, 0);
    EXPECT_EQ(loadingInk, 0);
}

TEST_F(GradientButtonTest, KeyboardTabFocusShowsARingAndEnterOrSpacePresses) {
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    // A button that already has focus would get no new focus event, and so no Tab reason.
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([this] { return button->focusVisible(); }));
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(button->accessibleName(), "Sign In");
}

TEST(GradientButtonActionTest, WithoutAnActionTapsDoNothing) {
    QWidget window;
    GradientButton button("Sign In", {}, false, std::nullopt, &window);
    button.resize(button.sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.buttonRect().center().toPoint());
    EXPECT_FALSE(button.isActive());
}

}  // namespace
