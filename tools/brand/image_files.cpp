/*
 * Serialises images into ICO and PNG files in memory, byte by byte, so the result does not depend
 * on the machine's byte order. EncodeIco writes a directory whose offsets are computed in advance,
 * then the bitmaps in the same order. EncodePng wraps header, zlib-compressed rows and end marker
 * in checksummed chunks. Both expect rgba to hold size * size * 4 bytes.
 */
#include "image_files.h"

#include <zlib.h>

#include <string_view>

namespace quillmere::brand {
namespace {

constexpr std::uint16_t kIconType = 1;
constexpr std::uint32_t kIconDirectorySize = 6;
constexpr std::uint32_t kIconEntrySize = 16;
constexpr std::uint32_t kBitmapHeaderSize = 40;
constexpr std::uint16_t kBitsPerPixel = 32;

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(value & 0xFF);
    out.push_back(value >> 8);
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back((value >> shift) & 0xFF);
    }
}

// PNG stores its integers with the high byte first, whereas ICO and its bitmaps want the low byte
// first.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back((value >> shift) & 0xFF);
    }
}

// One bit per pixel, padded to a multiple of four bytes: 48 pixels give (48 + 31) / 32 * 4 = 8
// bytes, not 6.
std::uint32_t MaskRowBytes(int size) {
    return static_cast<std::uint32_t>((size + 31) / 32 * 4);
}

// Must match what PutBitmap writes, since the directory's sizes and offsets come from here. For 16
// pixels: 40 + 16 * 16 * 4 + 4 * 16 = 1128 bytes.
std::uint32_t BitmapBytes(int size) {
    const auto pixels = static_cast<std::uint32_t>(size) * static_cast<std::uint32_t>(size);
    return kBitmapHeaderSize + pixels * 4 + MaskRowBytes(size) * static_cast<std::uint32_t>(size);
}

void PutBitmap(std::vector<std::uint8_t>& out, const BrandImage& image) {
    const int size = image.size;
    PutLe32(out, kBitmapHeaderSize);
    PutLe32(out, static_cast<std::uint32_t>(size));
    PutLe32(out, static_cast<std::uint32_t>(size * 2));  // colour rows and mask rows
    PutLe16(out, 1);
    PutLe16(out, kBitsPerPixel);
    PutLe32(out, 0);  // uncompressed
    PutLe32(out, BitmapBytes(size) - kBitmapHeaderSize);
    // The resolution and palette fields, which a 32-bit bitmap can leave at zero.
    for (int i = 0; i < 4; ++i) {
        PutLe32(out, 0);
    }
    // Bottom-up rows, BGRA.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* pixel = &image.rgba[(static_cast<size_t>(y) * size + x) * 4];
            out.insert(out.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
        }
    }
    // Mask: a set bit is a fully transparent pixel.
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(MaskRowBytes(size), 0);
        for (int x = 0; x < size; ++x) {
            if (image.rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] == 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

// The length counts the data alone, while the checksum covers type and data but not the length.
void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    const size_t typeStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    PutBe32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodeIco(const std::vector<BrandImage>& images) {
    std::vector<std::uint8_t> out;
    PutLe16(out, 0);
    PutLe16(out, kIconType);
    PutLe16(out, static_cast<std::uint16_t>(images.size()));
    // The first bitmap follows the whole directory: with five images it starts at 6 + 16 * 5 = 86.
    std::uint32_t offset =
        kIconDirectorySize + kIconEntrySize * static_cast<std::uint32_t>(images.size());
    for (const BrandImage& image : images) {
        // A side of 256 does not fit in a byte; the format writes it as 0.
        const auto side = static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size);
        out.insert(out.end(), {side, side, 0, 0});
        PutLe16(out, 1);
        PutLe16(out, kBitsPerPixel);
        PutLe32(out, BitmapBytes(image.size));
        PutLe32(out, offset);
        offset += BitmapBytes(image.size);
    }
    for (const BrandImage& image : images) {
        PutBitmap(out, image);
    }
    return out;
}

std::vector<std::uint8_t> EncodePng(const BrandImage& image) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));

    std::vector<std::uint8_t> header;
    PutBe32(header, static_cast<std::uint32_t>(image.size));
    PutBe32(header, static_cast<std::uint32_t>(image.size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    PutChunk(out, "IHDR", header);

    std::vector<std::uint8_t> raw;
    const size_t rowBytes = static_cast<size_t>(image.size) * 4;
    for (int y = 0; y < image.size; ++y) {
        // PNG expects a filter byte before each row, so raw holds size * 4 + 1 bytes per row.
        raw.push_back(0);  // no filter
        const auto row = image.rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    // compressBound gives the worst-case size for the buffer; compress2 then replaces
    // compressedSize with the real length, to which the buffer is cut.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> compressed(compressedSize);
    compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()),
              Z_BEST_COMPRESSION);
    compressed.resize(compressedSize);
    PutChunk(out, "IDAT", compressed);
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace quillmere::brand
