#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "byte_reader.h"
#include "quillmere/codec/encodable_value.h"

namespace quillmere::codec {

// Reads values and envelope parts from untrusted bytes. Each read returns false on malformed
// input and leaves the reason in the ByteReader.
class ValueReader {
public:
    explicit ValueReader(ByteReader& reader) : _reader(reader) {}

    bool readValue(EncodableValue& out) { return readValue(out, 0); }
    bool readText(std::string& out);
    bool readOptional(std::optional<EncodableValue>& out);

private:
    // `depth` counts the containers around the value being read.
    bool readValue(EncodableValue& out, std::size_t depth);
    bool readPayload(uint8_t tag, std::size_t tagOffset, EncodableValue& out, std::size_t depth);
    template <class Number>
    bool readNumber(EncodableValue& out);
    bool readDouble(EncodableValue& out);
    bool readString(EncodableValue& out);
    bool readList(EncodableValue& out, std::size_t depth);
    bool readMap(EncodableValue& out, std::size_t depth);
    bool enterContainer(std::size_t depth, std::size_t tagOffset);
    bool readCount(uint64_t bytesPerItem, uint64_t& count);

    ByteReader& _reader;
};

}  // namespace quillmere::codec
