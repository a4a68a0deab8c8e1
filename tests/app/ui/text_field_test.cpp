/*
 * Renders a text field to an image and reads single pixels to check its outline and label, and
 * sends it simulated keys to check its text, signals and accessible name. The fixture puts two
 * fields in one active window, so that focus can rest on one while the other is examined. The
 * outline tests wait for focus, and the label test waits for the label to move, before they judge
 * pixels. A last test, outside the fixture, drives the button at the end of a field by mouse and
 * keyboard.
 */
#include "app/ui/text_field.h"

#include <memory>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "quillmere/brand/brand_palette.h"
#include "tests/app/support/paint_probe.h"
#include "tests/app/support/wait_until.h"

namespace {

const QColor kPrimary = QColor::fromRgba(BrandPalette::kPrimary);
const QColor kCardBorder = QColor::fromRgba(BrandPalette::kCardBorder);
const QColor kFill = QColor::fromRgba(BrandPalette::kCardBackground);

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(420, 200);
        field = new TextField(window.get());
        field->setLabel("Email address");
        field->setLeadingIcon(Icons::mailOutline);
        field->setGeometry(10, 10, 380, field->sizeHint().height());
        other = new TextField(window.get());
        other->setGeometry(10, 100, 380, other->sizeHint().height());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The left edge of the outline, half-way down, as rendered.
    QColor leftEdge(int x) {
        const QImage image = renderWidget(*field);
        return pixelAt(image, QPoint(x, static_cast<int>(field->boxRect().center().y())));
    }

    // Owns both fields as their Qt parent, so the raw pointers below are valid as long as the
    // window is and must not be deleted.
    std::unique_ptr<QWidget> window;
    TextField* field = nullptr;
    TextField* other = nullptr;
};

TEST_F(TextFieldTest, UnfocusedOutlineIsOnePixelCardBorderOnTheCardFill) {
    // Focus goes to the second field explicitly, so the one under test is surely without it.
    other->setFocus();
    ASSERT_TRUE(waitUntil([this] { return other->isFocused(); }));
    EXPECT_TRUE(colourNear(leftEdge(0), kCardBorder, 6));
    EXPECT_TRUE(colourNear(leftEdge(1), kFill, 6));
    EXPECT_TRUE(colourNear(leftEdge(2), kFill, 6));
}

TEST_F(TextFieldTest, FocusedOutlineIsTwoPixelsViolet) {
    field->setFocus();
    ASSERT_TRUE(waitUntil([this] { return field->isFocused(); }));
    EXPECT_TRUE(colourNear(leftEdge(0), kPrimary, 6));
    EXPECT_TRUE(colourNear(leftEdge(1), kPrimary, 6));
    EXPECT_TRUE(colourNear(leftEdge(2), kFill, 6));
}

TEST_F(TextFieldTest, TypingFillsTheFieldAndEnterSubmits) {
    QSignalSpy submitted(field, &TextField::submitted);
    QSignalSpy changed(field, &TextField::textChanged);
    field->setFocus();
    QTest::keyClicks(field->lineEdit(), "alice@x.test");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field->text(), "alice@x.test");
    // One change per typed character, and the address has 12; Return submits without changing the
    // text.
    EXPECT_EQ(changed.size(), 12);
    EXPECT_EQ(submitted.size(), 1);
    EXPECT_EQ(field->lineEdit()->accessibleName(), "Email address");
}

TEST_F(TextFieldTest, LabelRestsInsideUntilFocusedOrFilledThenSitsOnTheOutline) {
    // The label's light text shows in the middle of the box while resting, not on the top edge.
    const auto labelInk = [this](qreal y) {
        const QImage image = renderWidget(*field);
        int ink = 0;
        // Looks at 148 columns of one pixel row, 52 to 199, and counts those lighter than 120 of
        // 255.
        for (int x = 52; x < 200; ++x) {
            ink += pixelAt(image, QPoint(x, static_cast<int>(y))).lightness() > 120 ? 1 : 0;
        }
        return ink;
    };
    const qreal middle = field->boxRect().center().y();
    const qreal edge = field->boxRect().top();
    EXPECT_GT(labelInk(middle), 5);
    EXPECT_EQ(labelInk(edge - 1), 0);
    field->setText("someone");
    // Each try renders afresh, so a label that takes time to move up is still caught.
    ASSERT_TRUE(waitUntil([&] { return labelInk(edge - 1) > 0; }));
}

TEST(IconButtonTest, TrailingButtonRunsItsActionFromMouseAndKeyboard) {
    QWidget window;
    // Declared after the window, so it is destroyed first and the parent never tries to delete an
    // object on the stack.
    TextField field(&window);
    field.resize(380, field.sizeHint().height());
    int presses = 0;
    IconButton* eye =
        field.setTrailingButton(Icons::visibilityOff, "Show password", [&presses] { ++presses; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(eye, Qt::LeftButton, {}, QPoint(24, 24));
    eye->setFocus(Qt::TabFocusReason);
    QTest::keyClick(eye, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(eye->accessibleName(), "Show password");
    EXPECT_EQ(eye->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
