/*
 * Reads integers, sizes and runs of bytes from the front of a byte span, moving _offset past what
 * it has consumed. Reads check the remaining length before touching the input and return false on
 * failure. The first error message is kept, so callers can simply pass false upwards and still
 * report the original cause.
 */
#include "byte_reader.h"

#include <string>

#include "wire_format.h"

namespace quillmere::codec {
namespace {

// Smallest size that each wide form may carry, so that only the shortest form is accepted.
uint64_t smallestSizeFor(std::size_t width) {
    // A four-byte size must be at least 65536, for example, because 65535 still fits the two-byte
    // form.
    switch (width) {
        case 2:
            return wire::kSize16;
        case 4:
            return uint64_t{1} << 16;
        default:
            return uint64_t{1} << 32;
    }
}

}  // namespace

bool ByteReader::readByte(uint8_t& out) {
    if (remaining() < 1)
        return fail("unexpected end of input", _offset);
    out = _bytes[_offset++];
    return true;
}

bool ByteReader::readUnsigned(std::size_t width, uint64_t& out) {
    if (remaining() < width)
        return fail("unexpected end of input", _offset);
    out = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Lowest byte first: 0x34 0x12 with width 2 gives 0x1234. Widening before the shift
        // matters, as the shift reaches 56 for width 8.
        out |= uint64_t{_bytes[_offset + i]} << (8 * i);
    }
    _offset += width;
    return true;
}

bool ByteReader::readSize(uint64_t& out) {
    const std::size_t start = _offset;
    uint8_t first = 0;
    if (!readByte(first))
        return false;
    // Below the first marker, the byte is the size itself.
    if (first < wire::kSize16) {
        out = first;
        return true;
    }
    std::size_t width = 0;
    if (first == wire::kSize16)
        width = 2;
    if (first == wire::kSize32)
        width = 4;
    if (first == wire::kSize64)
        width = 8;
    if (width == 0)
        return fail("invalid size marker", start);
    if (!readUnsigned(width, out))
        return false;
    // Errors about the size point at its marker, although _offset has already moved past the whole
    // field.
    if (out < smallestSizeFor(width))
        return fail("size not in its shortest form", start);
    return true;
}

bool ByteReader::readBytes(uint64_t count, std::span<const uint8_t>& out) {
    // Compared before the cast to size_t, so a huge declared size cannot be narrowed into one that
    // fits.
    if (count > remaining()) {
        return fail("declared size " + std::to_string(count) + " exceeds the " +
                        std::to_string(remaining()) + " bytes left",
                    _offset);
    }
    // A view into the input, not a copy, so it is valid only as long as those bytes are.
    out = _bytes.subspan(_offset, static_cast<std::size_t>(count));
    _offset += static_cast<std::size_t>(count);
    return true;
}

bool ByteReader::expectEnd() {
    if (remaining() == 0)
        return true;
    return fail(std::to_string(remaining()) + " trailing bytes", _offset);
}

bool ByteReader::fail(const std::string& what, std::size_t offset) {
    if (_error.empty())
        _error = what + " at byte " + std::to_string(offset);
    return false;
}

}  // namespace quillmere::codec
