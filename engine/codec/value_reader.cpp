/*
 * Rebuilds values by recursive descent: readValue takes a tag, readPayload picks the reader for
 * it, and lists and maps call readValue again for their items with a greater depth. The ByteReader
 * holds the cursor and the first error, so each false return simply passes up to the caller. An
 * output may be partly filled or unchanged after a failure and must not be used then.
 */
#include "value_reader.h"

#include <bit>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quillmere/codec/standard_codec.h"
#include "utf8.h"
#include "wire_format.h"

namespace quillmere::codec {

bool ValueReader::readText(std::string& out) {
    // Taken before the size prefix, so a UTF-8 error points at the start of the text field, not at
    // the bad byte.
    const std::size_t start = _reader.offset();
    uint64_t size = 0;
    std::span<const uint8_t> bytes;
    if (!_reader.readSize(size) || !_reader.readBytes(size, bytes))
        return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Validated while still a view of the input, so `out` is assigned only once the text is known
    // to be valid.
    if (!isValidUtf8(text))
        return _reader.fail("invalid UTF-8 in text", start);
    out.assign(text);
    return true;
}

bool ValueReader::readOptional(std::optional<EncodableValue>& out) {
    const std::size_t start = _reader.offset();
    uint8_t flag = 0;
    if (!_reader.readByte(flag))
        return false;
    if (flag == wire::kAbsent) {
        out.reset();
        return true;
    }
    if (flag != wire::kPresent)
        return _reader.fail("invalid presence flag", start);
    // The value must exist before it can be read into. If the read fails, `out` stays engaged with
    // an incomplete value.
    out.emplace();
    return readValue(*out, 0);
}

bool ValueReader::readValue(EncodableValue& out, std::size_t depth) {
    // Kept before the tag is consumed, so that unknown tags and excess nesting are reported at the
    // tag itself.
    const std::size_t tagOffset = _reader.offset();
    uint8_t tag = 0;
    if (!_reader.readByte(tag))
        return false;
    return readPayload(tag, tagOffset, out, depth);
}

bool ValueReader::readPayload(uint8_t tag, std::size_t tagOffset, EncodableValue& out,
                              std::size_t depth) {
    switch (tag) {
        case wire::kNull:
            out = EncodableValue();
            return true;
        case wire::kFalse:
        case wire::kTrue:
            out = EncodableValue(tag == wire::kTrue);
            return true;
        case wire::kInt32:
            return readNumber<int32_t>(out);
        case wire::kInt64:
            return readNumber<int64_t>(out);
        case wire::kDouble:
            return readDouble(out);
        case wire::kString:
            return readString(out);
        case wire::kList:
            // The depth check comes before the count or any item is read, which also bounds the
            // recursion.
            return enterContainer(depth, tagOffset) && readList(out, depth + 1);
        case wire::kMap:
            return enterContainer(depth, tagOffset) && readMap(out, depth + 1);
        default:
            return _reader.fail("unknown type tag " + std::to_string(tag), tagOffset);
    }
}

template <class Number>
bool ValueReader::readNumber(EncodableValue& out) {
    uint64_t bits = 0;
    if (!_reader.readUnsigned(sizeof(Number), bits))
        return false;
    using Unsigned = std::make_unsigned_t<Number>;
    // Narrows to the unsigned type of the same width first, then reinterprets the sign: four bytes
    // FF give 4294967295 as uint32_t and -1 as int32_t.
    out = EncodableValue(static_cast<Number>(static_cast<Unsigned>(bits)));
    return true;
}

bool ValueReader::readDouble(EncodableValue& out) {
    uint64_t bits = 0;
    if (!_reader.readUnsigned(sizeof(double), bits))
        return false;
    // Copies the bit pattern rather than converting the number, which keeps -0.0 and NaN payloads.
    out = EncodableValue(std::bit_cast<double>(bits));
    return true;
}

bool ValueReader::readString(EncodableValue& out) {
    std::string text;
    if (!readText(text))
        return false;
    out = EncodableValue(std::move(text));
    return true;
}

bool ValueReader::enterContainer(std::size_t depth, std::size_t tagOffset) {
    // `depth` counts the containers outside this one, so 63 admits the 64th level and 64 is
    // refused.
    if (depth < StandardCodec::kMaxDepth)
        return true;
    return _reader.fail("containers nested deeper than " + std::to_string(StandardCodec::kMaxDepth),
                        tagOffset);
}

// Every item takes at least `bytesPerItem` bytes, so a count the remaining bytes cannot hold is
// refused before anything is allocated for it.
bool ValueReader::readCount(uint64_t bytesPerItem, uint64_t& count) {
    const std::size_t start = _reader.offset();
    if (!_reader.readSize(count))
        return false;
    // Dividing avoids the overflow that multiplying a huge count could cause. With 5 bytes left
    // and 2 per item, 5 / 2 allows 2 entries, so a count of 3 is refused.
    if (count <= _reader.remaining() / bytesPerItem)
        return true;
    return _reader.fail("declared count " + std::to_string(count) + " exceeds the " +
                            std::to_string(_reader.remaining()) + " bytes left",
                        start);
}

bool ValueReader::readList(EncodableValue& out, std::size_t depth) {
    uint64_t count = 0;
    // The smallest value, such as null, is a single tag byte.
    if (!readCount(1, count))
        return false;
    EncodableList list;
    for (uint64_t i = 0; i < count; ++i) {
        // The item is read in place; the nested read never touches this list, so the reference
        // stays valid until the next emplace_back.
        if (!readValue(list.emplace_back(), depth))
            return false;
    }
    out = EncodableValue(std::move(list));
    return true;
}

bool ValueReader::readMap(EncodableValue& out, std::size_t depth) {
    uint64_t count = 0;
    // An entry needs at least a tag for its key and a tag for its value.
    if (!readCount(2, count))
        return false;
    EncodableMap map;
    for (uint64_t i = 0; i < count; ++i) {
        auto& [key, value] = map.emplace_back();
        // Key before value, as written. Repeated keys are kept as separate entries.
        if (!readValue(key, depth) || !readValue(value, depth))
            return false;
    }
    out = EncodableValue(std::move(map));
    return true;
}

}  // namespace quillmere::codec
