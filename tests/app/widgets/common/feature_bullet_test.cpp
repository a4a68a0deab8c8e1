/*
 * Checks a bullet's size and two of its pixels, worked out from an icon box, a gap and a styled
 * text.
 */
#include "app/widgets/common/feature_bullet.h"

#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"
#include "tests/app/support/paint_probe.h"

namespace {

TEST(FeatureBulletTest, IconBoxGapAndMutedTextInARowOfMinimalWidth) {
    const AppTheme& theme = AppTheme::darkTheme();
    FeatureBullet bullet(Icons::shield, "Military-grade encryption", theme.colors(),
                         theme.colorScheme());
    const TextStyle text =
        theme.textTheme().bodyMedium.withWeight(500).withColor(theme.colors().textMuted);
    EXPECT_EQ(bullet.sizeHint().height(), 36);  // 20 icon + 2 x 8 padding
    // A 36-pixel icon box, a 12-pixel gap and the text's width, rounded up to whole pixels.
    EXPECT_EQ(bullet.sizeHint().width(),
              qCeil(36 + 12 + styledTextWidth("Military-grade encryption", text)));
    // Sized to its hint first, so that row 18 is the middle of the 36-pixel height.
    bullet.resize(bullet.sizeHint());
    const QImage image = renderWidget(bullet);
    QColor box = theme.colorScheme().primary;
    box.setAlphaF(0.18);
    EXPECT_TRUE(colourNear(pixelAt(image, QPoint(2, 18)), box, 6));
    // The cyan shield in the box's middle.
    EXPECT_TRUE(colourNear(pixelAt(image, QPoint(18, 16)), theme.colorScheme().secondary, 20));
}

}  // namespace
