/*
 * Rasterises signed distance shapes onto a square of floating-point pixels and converts the result
 * to 8-bit RGBA. Callers build a shape from the distance functions and a paint from
 * LinearGradient, then call fill once per layer, later layers covering earlier ones. Colours stay
 * premultiplied until image() divides the alpha out again.
 */
#include "brand_canvas.h"

#include <algorithm>
#include <cmath>

namespace quillmere::brand {
namespace {

double Length(Vec2 v) {
    return std::hypot(v.x, v.y);
}

Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

std::uint8_t ToByte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

// The alpha byte is the highest. 0x80FF0000 gives a = 128 / 255, about 0.502, and r = 1.0 * 0.502,
// as the channels are premultiplied here.
Colour Colour::fromArgb(std::uint32_t argb) {
    const double a = ((argb >> 24) & 0xFF) / 255.0;
    return {((argb >> 16) & 0xFF) / 255.0 * a, ((argb >> 8) & 0xFF) / 255.0 * a,
            (argb & 0xFF) / 255.0 * a, a};
}

BrandCanvas::BrandCanvas(int size)
    : _size(size), _pixels(static_cast<size_t>(size) * static_cast<size_t>(size)) {}

void BrandCanvas::fill(const Distance& shape, const Paint& paint) {
    for (int y = 0; y < _size; ++y) {
        for (int x = 0; x < _size; ++x) {
            // Samples at the pixel's centre: an edge running exactly through it has distance 0 and
            // so covers half the pixel.
            const Vec2 p{(x + 0.5) / _size, (y + 0.5) / _size};
            // Distance in pixels decides the covered share of the pixel.
            const double coverage = std::clamp(0.5 - shape(p) * _size, 0.0, 1.0);
            if (coverage <= 0.0) {
                continue;
            }
            Colour source = paint(p);
            source = {source.r * coverage, source.g * coverage, source.b * coverage,
                      source.a * coverage};
            Colour& target = _pixels[static_cast<size_t>(y) * _size + x];
            // Source-over blending: what was there shows through by the share the new layer leaves
            // open.
            const double keep = 1.0 - source.a;
            target = {source.r + target.r * keep, source.g + target.g * keep,
                      source.b + target.b * keep, source.a + target.a * keep};
        }
    }
}

BrandImage BrandCanvas::image() const {
    BrandImage result;
    result.size = _size;
    result.rgba.reserve(_pixels.size() * 4);
    for (const Colour& pixel : _pixels) {
        const double a = pixel.a;
        // A fully transparent pixel has no colour to recover, so it becomes zero instead of
        // dividing by zero.
        const double unpremultiply = a > 0.0 ? 1.0 / a : 0.0;
        result.rgba.push_back(ToByte(pixel.r * unpremultiply));
        result.rgba.push_back(ToByte(pixel.g * unpremultiply));
        result.rgba.push_back(ToByte(pixel.b * unpremultiply));
        result.rgba.push_back(ToByte(a));
    }
    return result;
}

double RoundedBoxDistance(Vec2 p, Vec2 centre, Vec2 halfSize, double radius) {
    const Vec2 q{std::abs(p.x - centre.x) - halfSize.x + radius,
                 std::abs(p.y - centre.y) - halfSize.y + radius};
    // Beyond the corner's centre on both axes this is the distance to that centre; along a side,
    // only one axis counts.
    const double outside = Length({std::max(q.x, 0.0), std::max(q.y, 0.0)});
    const double inside = std::min(std::max(q.x, q.y), 0.0);
    return outside + inside - radius;
}

double RingDistance(Vec2 p, Vec2 centre, double radius, double width) {
    return std::abs(Length({p.x - centre.x, p.y - centre.y}) - radius) - width / 2.0;
}

double LeafStrokeDistance(Vec2 p, Vec2 a, Vec2 b, double maxRadius) {
    const Vec2 ab{b.x - a.x, b.y - a.y};
    const Vec2 ap{p.x - a.x, p.y - a.y};
    // Projects p onto the line from a to b and clamps to the segment; a and b must differ, or this
    // divides by zero.
    const double t =
        std::clamp((ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0, 1.0);
    const Vec2 nearest{a.x + ab.x * t, a.y + ab.y * t};
    constexpr double kPi = 3.14159265358979323846;
    // The half width follows a sine: 0 at t = 0 and t = 1, maxRadius at t = 0.5.
    return Length({p.x - nearest.x, p.y - nearest.y}) - maxRadius * std::sin(kPi * t);
}

BrandCanvas::Paint LinearGradient(Vec2 from, Vec2 to, Colour start, Colour end) {
    const Vec2 axis{to.x - from.x, to.y - from.y};
    const double lengthSquared = axis.x * axis.x + axis.y * axis.y;
    // Captures by value, because the returned paint outlives this call's parameters. The two ends
    // must differ, as their squared distance is the divisor.
    return [=](Vec2 p) {
        const double t = std::clamp(
            ((p.x - from.x) * axis.x + (p.y - from.y) * axis.y) / lengthSquared, 0.0, 1.0);
        return Mix(start, end, t);
    };
}

}  // namespace quillmere::brand
