/*
 * Checks the text style value type: weight snapping, the copying modifiers and the QFont made from
 * a style. The font test needs Inter registered beforehand, or QFontInfo would report a substitute
 * family.
 */
#include "app/theme/text_style.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(TextStyleTest, WeightsSnapToTheNearestOfTheNineFontWeights) {
    // A weight halfway between two steps goes up (150 gives 200, 450 gives 500), and values
    // outside the range are held at 100 and 900.
    const struct {
        int asked;
        int given;
    } cases[] = {{0, 100},   {100, 100}, {149, 100}, {150, 200}, {400, 400},
                 {450, 500}, {549, 500}, {800, 800}, {900, 900}, {1000, 900}};
    for (const auto& c : cases) {
        EXPECT_EQ(TextStyle::nearestWeight(c.asked), c.given) << c.asked;
    }
}

TEST(TextStyleTest, AdjustingCopiesChangeOneThingAndLeaveTheOriginal) {
    const TextStyle base(14, 20, 0.25, 400, Qt::white);
    const TextStyle bold = base.withWeight(700);
    const TextStyle big = base.withSize(28);
    const TextStyle red = base.withColor(Qt::red);
    const TextStyle faint = base.withOpacity(0.5);

    EXPECT_EQ(base.weight(), 400);
    EXPECT_EQ(bold.weight(), 700);
    EXPECT_EQ(bold.size(), 14);
    EXPECT_EQ(big.size(), 28);
    // The line height grows with the size and keeps its ratio: 20 / 14 * 28 = 40.
    EXPECT_EQ(big.lineHeight(), 40);
    EXPECT_EQ(red.color(), QColor(Qt::red));
    EXPECT_EQ(red.letterSpacing(), 0.25);
    // Half of 255 is 127.5, rounded up to 128.
    EXPECT_EQ(faint.color().alpha(), 128);
    EXPECT_EQ(base.withLetterSpacing(1.2).letterSpacing(), 1.2);
}

TEST(TextStyleTest, FontIsInterFromTheDataFolderAtTheStylesSizeAndWeight) {
    const TextStyle style = TextStyle(13, 20, 1.2, 800, Qt::white);
    const QFont font = style.font();
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), "Inter");
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_EQ(info.weight(), 800);
    EXPECT_NEAR(font.letterSpacing(), 1.2, 1.0 / 64);  // Qt keeps 1/64 pixel steps
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
}

}  // namespace
