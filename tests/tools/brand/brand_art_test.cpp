/*
 * Checks generated icon and logo art at three levels: committed files must equal freshly drawn
 * ones byte for byte, the ICO and PNG containers must hold the right values at their fixed
 * offsets, and chosen pixels must have the expected colour and opacity. The drawing functions
 * produce RGBA images, the encoders turn these into file bytes, and the tests read the bytes back
 * with the small helpers here and zlib.
 */
#include "brand_art.h"
#include "image_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace quillmere::brand {
namespace {

// Reads the byte order of ICO files. The top byte is cast first because a value of 0x80 or more
// shifted by 24 would not fit a signed int. The caller makes sure that four bytes are there.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The big-endian counterpart, for PNG fields.
std::uint32_t Be32(const std::vector<std::uint8_t>& bytes, size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

// Points at the four RGBA bytes of a pixel inside the image, so the image must outlive the
// pointer. Rows follow one another without padding: in a 96-pixel image, (42, 9) is at (9 * 96 +
// 42) * 4 = 3624.
const std::uint8_t* Pixel(const BrandImage& image, int x, int y) {
    return &image.rgba[(static_cast<size_t>(y) * image.size + x) * 4];
}

std::vector<std::uint8_t> EncodedAppIcon() {
    std::vector<BrandImage> images;
    for (int size : kAppIconSizes) {
        images.push_back(DrawAppIcon(size));
    }
    return EncodeIco(images);
}

// A file that cannot be opened gives an empty vector, which the caller has to tell apart from real
// content.
std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The cross-build cannot run the generator, so it takes these files as committed.
TEST(BrandArtTest, CommittedFilesAreWhatTheGeneratorDraws) {
    const struct {
        const char* path;
        std::vector<std::uint8_t> drawn;
        const char* regenerate;
    } cases[] = {
        {QUILLMERE_COMMITTED_ICON, EncodedAppIcon(),
         "quillmere_brand_art icon host/resources/tolvek_app.ico"},
        {QUILLMERE_COMMITTED_LOGO, EncodePng(DrawLogo(QUILLMERE_LOGO_SIZE)),
         "quillmere_brand_art logo host/resources/quillmere_logo.png 512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<std::uint8_t> committed = ReadFile(c.path);
        ASSERT_FALSE(committed.empty()) << "missing " << c.path;
        // Compared inside EXPECT_TRUE so that a mismatch prints the command to run and not the
        // contents of both files.
        EXPECT_TRUE(committed == c.drawn) << "regenerate it: " << c.regenerate;
    }
}

TEST(BrandArtTest, IconFileListsFive32BitImagesWithinTheFile) {
    const std::vector<std::uint8_t> ico = EncodedAppIcon();
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(ico[2], 1);  // icon type
    ASSERT_EQ(ico[4], 5);
    const int expectedSizes[] = {16, 32, 48, 128, 256};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expectedSizes[i]);
        // A 6-byte header comes first, then 16 bytes per image, so the entry for i = 2 starts at
        // 38.
        const size_t entry = 6 + 16 * static_cast<size_t>(i);
        // The width is a single byte, so the format writes 256 as 0.
        const int side = ico[entry] == 0 ? 256 : ico[entry];
        EXPECT_EQ(side, expectedSizes[i]);
        EXPECT_EQ(ico[entry + 6], 32);  // bits per pixel
        const std::uint32_t bytes = Le32(ico, entry + 8);
        const std::uint32_t offset = Le32(ico, entry + 12);
        // Checked before the image header is read, because the offset comes from the file itself.
        ASSERT_LE(static_cast<size_t>(offset) + bytes, ico.size());
        EXPECT_EQ(Le32(ico, offset + 4), static_cast<std::uint32_t>(side));
        // The bitmap header of an icon counts the colour rows and the mask rows together, so its
        // height is double: 512 for the 256-pixel image.
        EXPECT_EQ(Le32(ico, offset + 8), static_cast<std::uint32_t>(side * 2));
    }
}

TEST(BrandArtTest, IconIsAnOpaqueTileWithTheMarkInTheBrandColours) {
    for (int size : kAppIconSizes) {
        SCOPED_TRACE(size);
        const BrandImage icon = DrawAppIcon(size);
        ASSERT_EQ(icon.rgba.size(), static_cast<size_t>(size * size * 4));
        // Rounded corners are transparent, the middle of the tile is opaque.
        EXPECT_EQ(Pixel(icon, 0, 0)[3], 0);
        EXPECT_EQ(Pixel(icon, size / 2, size / 2)[3], 255);
        // Somewhere the violet end of the gradient shows (blue above green).
        bool violet = false;
        bool cyan = false;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const std::uint8_t* p = Pixel(icon, x, y);
                // The limits are loose because gradient and edge pixels are blends. One matching
                // pixel is enough, but it must exist at every icon size, down to 16.
                violet |= p[0] > 0x60 && p[2] > 0xC0 && p[1] < 0x70;
                cyan |= p[1] > 0x90 && p[2] > 0xB0 && p[0] < 0x40;
            }
        }
        EXPECT_TRUE(violet);
        EXPECT_TRUE(cyan);
    }
}

TEST(BrandArtTest, LogoPngDecodesToTheDrawnPixels) {
    constexpr int kSize = 96;
    const BrandImage logo = DrawLogo(kSize);
    const std::vector<std::uint8_t> png = EncodePng(logo);
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    // Width follows the 8-byte signature and the 4-byte length and 4-byte type of the IHDR chunk,
    // hence offset 16.
    EXPECT_EQ(Be32(png, 16), static_cast<std::uint32_t>(kSize));
    EXPECT_EQ(Be32(png, 20), static_cast<std::uint32_t>(kSize));
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // RGBA

    // Skips the signature, then the IHDR chunk: 12 bytes of length, type and CRC around 13 bytes
    // of data. The next chunk starts at 33.
    const size_t idat = 8 + 12 + 13;
    ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    const std::uint32_t length = Be32(png, idat);
    // The CRC of a PNG chunk covers its type and data but not its length, so it starts 4 bytes in
    // and spans length + 4.
    const uLong crc = crc32(0, png.data() + idat + 4, length + 4);
    EXPECT_EQ(Be32(png, idat + 8 + length), static_cast<std::uint32_t>(crc));
    // Each row is preceded by a filter byte: 96 * (96 * 4 + 1) = 36960 bytes.
    uLongf rawSize = kSize * (kSize * 4 + 1);
    std::vector<std::uint8_t> raw(rawSize);
    // Only this one chunk is unpacked, so the whole image has to be in a single IDAT. The call
    // replaces rawSize with the size actually produced.
    ASSERT_EQ(uncompress(raw.data(), &rawSize, png.data() + idat + 8, length), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (int y = 0; y < kSize; ++y) {
        const size_t row = static_cast<size_t>(y) * (kSize * 4 + 1);
        // Filter type 0 means that the row is stored unchanged, which is what allows the direct
        // comparison with the drawn pixels.
        ASSERT_EQ(raw[row], 0);
        ASSERT_TRUE(std::equal(raw.begin() + row + 1, raw.begin() + row + 1 + kSize * 4,
                               logo.rgba.begin() + static_cast<long>(y) * kSize * 4));
    }
    // Transparent corners, an opaque ring.
    EXPECT_EQ(Pixel(logo, 0, 0)[3], 0);
    EXPECT_EQ(Pixel(logo, kSize / 2, kSize / 2)[3], 0) << "the ring is hollow";
    // Integer division puts this point at (42, 9), near the top of the ring and a little left of
    // the middle.
    EXPECT_EQ(Pixel(logo, kSize * 44 / 100, kSize * 10 / 100)[3], 255);
}

}  // namespace
}  // namespace quillmere::brand
