/*
 * Checks the size a text label asks for and the ink it draws, for a single line, wrapped text and
 * text cut with an ellipsis.
 */
#include "app/ui/text_label.h"

#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "tests/app/support/paint_probe.h"

namespace {

const TextStyle& body() {
    return AppTheme::darkTheme().textTheme().bodySmall;  // 12 / 16
}

TEST(TextLabelTest, OneLineIsTheStylesLineHeightAndTheTextsWidth) {
    TextLabel label("Session time", body());
    EXPECT_EQ(label.sizeHint().height(), 16);
    EXPECT_EQ(label.sizeHint().width(), qCeil(styledTextWidth("Session time", body())));
}

TEST(TextLabelTest, WrappedTextGrowsDownAndHonoursLineBreaks) {
    TextLabel label("one two three four five six seven eight nine ten eleven twelve", body());
    label.setMode(TextLabel::Mode::wrapped);
    // At 2000 pixels all twelve words fit on one 16-pixel line; at 120 they need three or more.
    EXPECT_EQ(label.heightForWidth(2000), 16);
    EXPECT_GE(label.heightForWidth(120), 3 * 16);
    label.setText("first\nsecond\nthird");
    EXPECT_EQ(label.heightForWidth(2000), 3 * 16);
}

TEST(TextLabelTest, ElidedTextStaysInsideItsWidth) {
    const QString text = "Frankfurt am Main 3, Federal Republic of Germany";
    TextLabel label(text, body().withColor(Qt::white));
    label.setMode(TextLabel::Mode::elided);
    label.resize(100, 16);
    const QImage image = renderWidget(label);
    int inkInLastColumns = 0;
    // Of the 48 pixels in the last three columns fewer than 6 may carry ink; the count relies on
    // undrawn pixels being transparent.
    for (int y = 0; y < 16; ++y) {
        for (int x = 97; x < 100; ++x) {
            inkInLastColumns += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_LT(inkInLastColumns, 6) << "the ellipsis ends inside the box";
    EXPECT_LT(label.minimumSizeHint().width(), 100);
    EXPECT_EQ(label.accessibleName(), text);
}

}  // namespace
