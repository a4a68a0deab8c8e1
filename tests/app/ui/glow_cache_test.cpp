/*
 * Checks the blur on a single white dot, the radius conversion, and the cache that renders blurred
 * pictures through a caller's draw function. Counting draw calls shows when a picture is reused.
 * The shadow test samples single pixels of the result instead of comparing images.
 */
#include "app/ui/glow_cache.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "app/ui/gaussian_blur.h"

namespace {

TEST(GaussianBlurTest, KeepsTheInkSpreadsItSymmetricallyAndLeavesFarPixelsClear) {
    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    // One opaque pixel in the exact middle of 41 by 41, so the blurred image is the blur's own
    // shape and its alpha sum should stay near 255.
    dot.setPixel(20, 20, qRgba(255, 255, 255, 255));
    const QImage blurred = gaussianBlur(dot, 3);
    double total = 0;
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 41; ++x) {
            total += qAlpha(blurred.pixel(x, y));
        }
    }
    EXPECT_NEAR(total, 255, 25);  // rounding of many small values
    // Columns 17 and 23 both lie 3 pixels from the middle; the next line compares vertical with
    // horizontal spread.
    EXPECT_EQ(qAlpha(blurred.pixel(17, 20)), qAlpha(blurred.pixel(23, 20)));
    EXPECT_EQ(qAlpha(blurred.pixel(20, 17)), qAlpha(blurred.pixel(17, 20)));
    EXPECT_GT(qAlpha(blurred.pixel(20, 20)), qAlpha(blurred.pixel(23, 20)));
    EXPECT_EQ(qAlpha(blurred.pixel(0, 0)), 0);
}

TEST(GaussianBlurTest, ShadowBlurRadiusMapsToSigma) {
    EXPECT_NEAR(blurRadiusToSigma(12), 7.428, 0.001);
    EXPECT_EQ(blurRadiusToSigma(0), 0);
}

TEST(GlowCacheTest, RendersEachLookOncePerPixelRatio) {
    GlowCache cache;
    int draws = 0;
    const auto draw = [&draws](QPainter& painter) {
        ++draws;
        painter.fillRect(QRectF(10, 10, 20, 20), Qt::red);
    };
    const QPixmap first = cache.get("red", QSizeF(40, 40), 1, 4, draw);
    cache.get("red", QSizeF(40, 40), 1, 4, draw);
    const QPixmap sharp = cache.get("red", QSizeF(40, 40), 2, 4, draw);
    // The second call repeats the first and draws nothing; the third differs only in pixel ratio
    // and needs its own picture.
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(cache.renders(), 2);
    EXPECT_EQ(first.size(), QSize(40, 40));
    EXPECT_EQ(sharp.size(), QSize(80, 80));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
}

TEST(GlowCacheTest, RoundedRectShadowSitsUnderTheBoxWithItsOffset) {
    GlowCache cache;
    const GlowCache::Shadow shadow = cache.roundedRectShadow(
        QRectF(50, 50, 100, 40), 12, QColor(124, 58, 237, 77), 12, QPointF(0, 4), 0, 1);
    const QImage image = shadow.pixmap.toImage();
    // Subtracting topLeft turns box coordinates into pixmap pixels. The box centre is at y 70, and
    // the offset of 4 moves the shadow's centre to 74.
    const QPoint centre = (QPointF(100, 74) - shadow.topLeft).toPoint();
    EXPECT_GT(qAlpha(image.pixel(centre)), 60);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // Below the box the shadow reaches further than above it.
    const QPoint below = (QPointF(100, 98) - shadow.topLeft).toPoint();
    // The offset shadow covers y 54 to 94, so 98 is 4 beyond its lower edge while 46 is 8 beyond
    // its upper one.
    const QPoint above = (QPointF(100, 46) - shadow.topLeft).toPoint();
    EXPECT_GT(qAlpha(image.pixel(below)), qAlpha(image.pixel(above)));
}

}  // namespace
