/*
 * Checks the icon glyphs both as vector paths and as painted pixels. Path tests cover presence in
 * the font and placement in the box; the outlined look is judged by drawing it and counting pixels
 * against the filled one.
 */
#include "app/ui/icon_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/ui/icons.h"

namespace {

// Counts pixels more than half opaque, so faint antialiased edges do not add to the ink.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

QImage drawIcon(char16_t codePoint, qreal size, IconPainter::Look look) {
    // Rounded up so that a fractional size still fits the image.
    QImage image(qCeil(size), qCeil(size), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    IconPainter::paintAt(painter, QPointF(0, 0), codePoint, size, Qt::white, look);
    // Painting has to end before the image is handed out, as the painter is still active on it
    // until then.
    painter.end();
    return image;
}

TEST(IconPainterTest, EveryIconTheScreensNameIsInTheFont) {
    const char16_t icons[] = {
        Icons::shield,      Icons::speed,        Icons::publicGlobe,   Icons::mailOutline,
        Icons::lockOutline, Icons::visibility,   Icons::visibilityOff, Icons::login,
        Icons::logout,      Icons::home,         Icons::dns,           Icons::barChart,
        Icons::settings,    Icons::timer,        Icons::locationOn,    Icons::arrowDownward,
        Icons::arrowUpward, Icons::search,       Icons::wifiOff,       Icons::refresh,
        Icons::checkCircle, Icons::warningAmber,
    };
    for (const char16_t icon : icons) {
        // An empty path stands for a glyph the font lacks; the code point is printed in hex on
        // failure.
        EXPECT_FALSE(IconPainter::path(icon, 24).isEmpty()) << std::hex << int(icon);
    }
}

TEST(IconPainterTest, GlyphFillsItsBoxCentredAtTheGivenSize) {
    // One unit is 56 / 24, about 2.33 pixels, so the glyph should start near (7, 2.33) and measure
    // about 42 by 51.33.
    const QRectF bounds = IconPainter::path(Icons::shield, 56).boundingRect();
    // Material's shield spans x 3..21 and y 1..23 of its 24-unit box.
    EXPECT_NEAR(bounds.left(), 56 * 3.0 / 24, 1);
    EXPECT_NEAR(bounds.top(), 56 * 1.0 / 24, 1);
    EXPECT_NEAR(bounds.width(), 56 * 18.0 / 24, 1);
    EXPECT_NEAR(bounds.height(), 56 * 22.0 / 24, 1);
}

TEST(IconPainterTest, OutlinedShieldDiffersVisiblyFromTheFilledOne) {
    const QImage filled = drawIcon(Icons::shield, 56, IconPainter::Look::filled);
    const QImage outlined = drawIcon(Icons::shield, 56, IconPainter::Look::outlined);
    const int filledCount = opaquePixels(filled);
    const int outlinedCount = opaquePixels(outlined);
    // The image has 56 * 56 = 3136 pixels. The lower bounds keep an empty drawing from passing the
    // comparison below.
    EXPECT_GT(filledCount, 1000);
    EXPECT_GT(outlinedCount, 150);
    EXPECT_LT(outlinedCount, filledCount / 2);
    // The middle is hollow when outlined, solid when filled.
    EXPECT_GT(qAlpha(filled.pixel(28, 28)), 200);
    EXPECT_LT(qAlpha(outlined.pixel(28, 28)), 30);
}

}  // namespace
