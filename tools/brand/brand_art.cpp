/*
 * Draws the brand pictures at any pixel size from shapes described in unit coordinates. Both
 * public functions create a canvas, paint layers onto it from back to front and return its image.
 * DrawMark holds the shared ring and tail, so the icon and the logo differ only in the box they
 * give it and in the tile behind it.
 */
#include "brand_art.h"

#include "brand_canvas.h"

#include "quillmere/brand/brand_palette.h"

#include <algorithm>

namespace quillmere::brand {
namespace {

using BrandPalette::kCardBackground;
using BrandPalette::kCardBorder;
using BrandPalette::kPrimary;
using BrandPalette::kSecondary;
using BrandPalette::kSurface;

// The mark, in its own unit square.
constexpr Vec2 kRingCentre{0.46, 0.46};
constexpr double kRingRadius = 0.34;
constexpr double kRingWidth = 0.13;
constexpr Vec2 kTailStart{0.6, 0.6};
constexpr Vec2 kTailEnd{0.97, 0.97};
constexpr double kTailRadius = 0.08;

// The tile of the icon.
constexpr double kTileInset = 1.0 / 32.0;
// Small icons use the whole square and a larger mark, so that the "Q" stays legible.
constexpr int kLargestSmallIcon = 32;
constexpr double kSmallIconMarkBox = 0.8;
constexpr double kTileRadius = 0.22;
constexpr double kTileBorderWidth = 0.012;
constexpr int kSmallestBorderedIcon = 48;
constexpr double kIconMarkBox = 0.64;

// Draws the mark into the square of the canvas that starts at origin and is `scale` wide.
void DrawMark(BrandCanvas& canvas, Vec2 origin, double scale) {
    auto toMark = [origin, scale](Vec2 p) {
        return Vec2{(p.x - origin.x) / scale, (p.y - origin.y) / scale};
    };
    auto mark = [toMark, scale](Vec2 p) {
        const Vec2 q = toMark(p);
        const double ring = RingDistance(q, kRingCentre, kRingRadius, kRingWidth);
        const double tail = LeafStrokeDistance(q, kTailStart, kTailEnd, kTailRadius);
        // The smaller distance joins ring and tail into one shape, so their overlap is painted
        // once. Multiplying by scale turns the result back into canvas units, which fill needs for
        // correct edge coverage.
        return std::min(ring, tail) * scale;
    };
    const BrandCanvas::Paint gradient =
        LinearGradient({origin.x + 0.1 * scale, origin.y + 0.1 * scale},
                       {origin.x + 0.9 * scale, origin.y + 0.9 * scale}, Colour::fromArgb(kPrimary),
                       Colour::fromArgb(kSecondary));
    canvas.fill(mark, gradient);
}

}  // namespace

BrandImage DrawAppIcon(int size) {
    BrandCanvas canvas(size);
    const Vec2 centre{0.5, 0.5};
    const bool small = size <= kLargestSmallIcon;
    const double inset = small ? 0.0 : kTileInset;
    const Vec2 halfSize{0.5 - inset, 0.5 - inset};
    canvas.fill([&](Vec2 p) { return RoundedBoxDistance(p, centre, halfSize, kTileRadius); },
                LinearGradient({0.5, 0.0}, {0.5, 1.0}, Colour::fromArgb(kCardBackground),
                               Colour::fromArgb(kSurface)));
    if (size >= kSmallestBorderedIcon) {
        canvas.fill(
            [&](Vec2 p) {
                const double edge = RoundedBoxDistance(p, centre, halfSize, kTileRadius);
                // Negative only where edge lies between -kTileBorderWidth and 0, a band just
                // inside the tile's outline: 0.012 * 256 is about 3 pixels in the largest icon.
                return std::max(edge, -edge - kTileBorderWidth);
            },
            [](Vec2) { return Colour::fromArgb(kCardBorder); });
    }
    const double markBox = small ? kSmallIconMarkBox : kIconMarkBox;
    // Centres the mark: a box of 0.64 leaves (1 - 0.64) / 2 = 0.18 on each side.
    const double markOrigin = (1.0 - markBox) / 2.0;
    DrawMark(canvas, {markOrigin, markOrigin}, markBox);
    return canvas.image();
}

BrandImage DrawLogo(int size) {
    BrandCanvas canvas(size);
    constexpr double kMargin = 0.04;
    DrawMark(canvas, {kMargin, kMargin}, 1.0 - 2 * kMargin);
    return canvas.image();
}

}  // namespace quillmere::brand
