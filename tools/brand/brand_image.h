#pragma once

#include <cstdint>
#include <vector>

namespace quillmere::brand {

// A square picture, 8-bit RGBA with straight (not premultiplied) alpha, rows top to bottom.
struct BrandImage {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace quillmere::brand
