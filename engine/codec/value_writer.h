/*
 * Declares an append-only writer: callers write tags, texts and values in wire order, then collect
 * the buffer with take().
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/codec/encodable_value.h"

namespace quillmere::codec {

// Appends the wire form of values and envelope parts to a byte buffer.
class ValueWriter {
public:
    void writeByte(uint8_t byte);
    void writeSize(uint64_t size);
    void writeText(std::string_view text);
    void writeValue(const EncodableValue& value);
    void writeOptional(const std::optional<EncodableValue>& value);

    // Moves the buffer out instead of copying it, so call it last, once the item is complete.
    std::vector<uint8_t> take() { return std::move(_bytes); }

private:
    template <class Unsigned>
    void writeLittleEndian(Unsigned number);

    // These overloads match EncodableVariant's alternatives type for type, so std::visit picks the
    // right tag without a conversion.
    void writeAlternative(std::monostate);
    void writeAlternative(bool flag);
    void writeAlternative(int32_t number);
    void writeAlternative(int64_t number);
    void writeAlternative(double number);
    void writeAlternative(const std::string& text);
    void writeAlternative(const EncodableList& list);
    void writeAlternative(const EncodableMap& map);

    std::vector<uint8_t> _bytes;
};

}  // namespace quillmere::codec
