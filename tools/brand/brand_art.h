#pragma once

#include "brand_image.h"

#include <vector>

namespace quillmere::brand {

// The sizes of the executable's icon, in pixels.
inline const std::vector<int> kAppIconSizes{16, 32, 48, 128, 256};

// The app icon: the brand mark (a "Q" ring with a quill-nib tail in the violet-to-cyan brand
// gradient) on a rounded dark tile.
BrandImage DrawAppIcon(int size);

// The logo the app shows on its own dark surfaces: the brand mark alone, on transparency.
BrandImage DrawLogo(int size);

}  // namespace quillmere::brand
