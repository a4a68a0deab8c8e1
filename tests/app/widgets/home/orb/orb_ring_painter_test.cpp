/*
 * Checks the orb's ring painter by its geometry, its repaint rule and the pixels it leaves on an
 * off-screen image. The arc tests paint only the arc on a transparent canvas and read the alpha at
 * chosen angles on the circle, which shows where the arc lies and how its gradient runs. The glow
 * test paints whole frames with one shared cache and counts how often a blur was rendered.
 */
#include "app/widgets/home/orb/orb_ring_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/theme/app_colors_extension.h"
#include "app/ui/glow_cache.h"
#include "quillmere/brand/brand_palette.h"
#include "tests/app/support/paint_probe.h"

namespace {

const QColor kPrimary = QColor::fromRgba(BrandPalette::kPrimary);
const QColor kDanger = AppColorsExtension::dark().danger;

// The radius is half the width less 4: 260 / 2 - 4 = 126 and 100 / 2 - 4 = 46.
TEST(OrbRingPainterTest, RadiusFollowsTheWidthAlone) {
    EXPECT_EQ(OrbRingPainter::radius(260), 126);
    EXPECT_EQ(OrbRingPainter::radius(100), 46);
}

// Each row changes one thing against the base, apart from the colour row, which changes both
// colours and still asks for no repaint. A new colour therefore shows only once rotation,
// connection or phase changes too.
TEST(OrbRingPainterTest, RepaintRuleLooksAtRotationConnectionAndPhaseNotColour) {
    const OrbRingPainter base(kPrimary, kPrimary, std::nullopt, false, 0.5);
    const struct {
        const char* name;
        OrbRingPainter next;
        bool repaint;
    } cases[] = {
        {"same", OrbRingPainter(kPrimary, kPrimary, std::nullopt, false, 0.5), false},
        {"colour only", OrbRingPainter(kDanger, kDanger, std::nullopt, false, 0.5), false},
        {"rotation", OrbRingPainter(kPrimary, kPrimary, 1.0, false, 0.5), true},
        {"connected", OrbRingPainter(kPrimary, kPrimary, std::nullopt, true, 0.5), true},
        {"phase", OrbRingPainter(kPrimary, kPrimary, std::nullopt, false, 0.51), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.next.shouldRepaint(base), c.repaint) << c.name;
    }
}

// The arc alone on a clear canvas, so its gradient can be read along its length.
QImage arcAt(qreal phase) {
    QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this the alpha checks would read garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arc starts a quarter turn before the rotation: phase 0.25 rotates by 90 degrees and
    // starts at 0, phase 0.5 rotates by 180 and starts at 90.
    const OrbRingPainter ring(kPrimary, kPrimary, 2 * M_PI * phase, false, phase);
    ring.paintArc(painter, QPointF(130, 130), 126);
    painter.end();
    // Straight alpha gives back the full colour of a part-transparent pixel, where the
    // premultiplied format would return it darkened.
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(OrbRingPainterTest, ArcAtPhaseQuarterRunsFromAngleZeroFaintToSolidAt120Degrees) {
    const QImage image = arcAt(0.25);
    const QPointF centre(130, 130);
    // The samples lie 6 degrees inside each end and in the middle. An even ramp over 120 degrees
    // would give alphas of about 13, 128 and 242, well within the bounds below.
    const int nearStart = qAlpha(image.pixel(onCircle(centre, 126, 6)));
    const int middle = qAlpha(image.pixel(onCircle(centre, 126, 60)));
    const int nearEnd = qAlpha(image.pixel(onCircle(centre, 126, 114)));
    EXPECT_LT(nearStart, 40);
    EXPECT_GT(middle, nearStart + 60);
    EXPECT_GT(nearEnd, 220);
    EXPECT_TRUE(
        colourNear(QColor::fromRgba(image.pixel(onCircle(centre, 126, 114))), kPrimary, 20));
    // Nothing outside the 120 degrees (round caps aside).
    for (const qreal degrees : {-30.0, 150.0, 200.0, 270.0}) {
        // The nearest samples, -30 and 150, lie 30 degrees beyond the ends, far enough to miss the
        // round caps.
        EXPECT_EQ(qAlpha(image.pixel(onCircle(centre, 126, degrees))), 0) << degrees;
    }
}

TEST(OrbRingPainterTest, GradientStaysInPlaceWhileTheArcTurns) {
    // At phase 0.5 the arc covers 90..210 degrees: beyond 120 it is solid everywhere.
    const QImage image = arcAt(0.5);
    const QPointF centre(130, 130);
    // A gradient that turned with the arc would be only about half opaque here, as 150 degrees is
    // 60 degrees into an arc that starts at 90.
    EXPECT_GT(qAlpha(image.pixel(onCircle(centre, 126, 150))), 220);
    EXPECT_GT(qAlpha(image.pixel(onCircle(centre, 126, 200))), 220);
    EXPECT_EQ(qAlpha(image.pixel(onCircle(centre, 126, 60))), 0);
}

TEST(OrbRingPainterTest, NoArcWithoutRotation) {
    QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The phase is set but the rotation is not, which shows that the rotation alone decides
    // whether an arc is drawn.
    OrbRingPainter(kPrimary, kPrimary, std::nullopt, false, 0.25)
        .paintArc(painter, QPointF(130, 130), 126);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Stops at the first painted pixel instead of reporting thousands of them.
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
        }
    }
}

TEST(OrbRingPainterTest, GlowIsBlurredOncePerColourAndOpacity) {
    // Left unfilled, because this test looks at the render count and not at the pixels.
    QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
    GlowCache glows;
    QPainter painter(&image);
    // Five frames differ only in rotation and phase, so the first renders the glow and the other
    // four reuse it.
    for (int frame = 0; frame < 5; ++frame) {
        OrbRingPainter(kPrimary, kPrimary, 0.1 * frame, false, 0.1 * frame)
            .paint(painter, QSizeF(260, 260), glows, 1);
    }
    EXPECT_EQ(glows.renders(), 1);
    // A new glow colour costs the second render. The connected painter below goes back to the
    // first colour but has another glow opacity, which costs the third.
    OrbRingPainter(kPrimary, kDanger, std::nullopt, false, 0)
        .paint(painter, QSizeF(260, 260), glows, 1);
    OrbRingPainter(kPrimary, kPrimary, std::nullopt, true, 0)
        .paint(painter, QSizeF(260, 260), glows, 1);
    EXPECT_EQ(glows.renders(), 3);
}

}  // namespace
