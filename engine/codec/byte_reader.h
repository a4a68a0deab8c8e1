#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillmere::codec {

// Bounds-checked cursor over untrusted bytes. Every read checks the bytes left first; the
// first failure is kept as the error, with the offset where it happened.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    bool readByte(uint8_t& out);
    bool readUnsigned(std::size_t width, uint64_t& out);  // little-endian, width 1..8
    bool readSize(uint64_t& out);
    bool readBytes(uint64_t count, std::span<const uint8_t>& out);
    bool expectEnd();

    // Records `what` at byte `offset` unless an earlier failure is already recorded.
    bool fail(const std::string& what, std::size_t offset);

    std::size_t offset() const { return _offset; }
    std::size_t remaining() const { return _bytes.size() - _offset; }
    const std::string& error() const { return _error; }

private:
    std::span<const uint8_t> _bytes;
    std::size_t _offset = 0;
    std::string _error;
};

}  // namespace quillmere::codec
