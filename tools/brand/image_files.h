#pragma once

#include "brand_image.h"

#include <cstdint>
#include <vector>

namespace quillmere::brand {

// A Windows icon file holding every image as a 32-bit bitmap with alpha (and the matching
// transparency mask for old renderers). Sizes up to 256 pixels.
std::vector<std::uint8_t> EncodeIco(const std::vector<BrandImage>& images);

// A PNG file of the image (8-bit RGBA, deflate-compressed).
std::vector<std::uint8_t> EncodePng(const BrandImage& image);

}  // namespace quillmere::brand
