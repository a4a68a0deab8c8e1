#pragma once

#include "brand_image.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quillmere::brand {

struct Vec2 {
    double x;
    double y;
};

// A colour with premultiplied alpha, channels 0..1.
struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    static Colour fromArgb(std::uint32_t argb);
};

// A square canvas in unit coordinates (0,0 top left, 1,1 bottom right). Shapes are given as
// signed distance functions in those units, so every size is drawn from the same description
// with exact anti-aliasing and no supersampling.
class BrandCanvas {
public:
    using Distance = std::function<double(Vec2)>;
    using Paint = std::function<Colour(Vec2)>;

    explicit BrandCanvas(int size);

    // Composites paint over the canvas wherever the distance is negative.
    void fill(const Distance& shape, const Paint& paint);
    BrandImage image() const;

private:
    int _size;
    std::vector<Colour> _pixels;
};

// Distance functions of the few shapes the brand art uses.
double RoundedBoxDistance(Vec2 p, Vec2 centre, Vec2 halfSize, double radius);
double RingDistance(Vec2 p, Vec2 centre, double radius, double width);
// A leaf-shaped stroke from a to b, pointed at both ends and widest (maxRadius) in the middle,
// like a quill.
double LeafStrokeDistance(Vec2 p, Vec2 a, Vec2 b, double maxRadius);

// A linear gradient between two colours along the line from `from` to `to`.
BrandCanvas::Paint LinearGradient(Vec2 from, Vec2 to, Colour start, Colour end);

}  // namespace quillmere::brand
