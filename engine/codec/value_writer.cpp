/*
 * Writes values depth first: writeValue visits the variant, the matching writeAlternative emits a
 * tag and payload, and the list and map overloads call writeValue again for their contents.
 * Everything ends up appended through writeByte or writeText to one buffer. Neither depth nor
 * UTF-8 is checked here.
 */
#include "value_writer.h"

#include <bit>
#include <limits>
#include <variant>

#include "wire_format.h"

namespace quillmere::codec {

void ValueWriter::writeByte(uint8_t byte) {
    _bytes.push_back(byte);
}

template <class Unsigned>
void ValueWriter::writeLittleEndian(Unsigned number) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        // The lowest byte goes first whatever the host's byte order: 0x0102 becomes 02 01.
        writeByte(static_cast<uint8_t>(number >> (8 * i)));
    }
}

void ValueWriter::writeSize(uint64_t size) {
    // Picks the shortest form, the only one the format accepts. 251 is the single byte 251, while
    // 300 becomes 252, 44, 1, since 300 is 1 * 256 + 44.
    if (size < wire::kSize16) {
        writeByte(static_cast<uint8_t>(size));
    } else if (size <= std::numeric_limits<uint16_t>::max()) {
        writeByte(wire::kSize16);
        writeLittleEndian(static_cast<uint16_t>(size));
    } else if (size <= std::numeric_limits<uint32_t>::max()) {
        writeByte(wire::kSize32);
        writeLittleEndian(static_cast<uint32_t>(size));
    } else {
        writeByte(wire::kSize64);
        writeLittleEndian(size);
    }
}

void ValueWriter::writeText(std::string_view text) {
    // Counts bytes, not characters, so a two-byte character adds 2.
    writeSize(text.size());
    _bytes.insert(_bytes.end(), text.begin(), text.end());
}

void ValueWriter::writeValue(const EncodableValue& value) {
    std::visit([this](const auto& alternative) { writeAlternative(alternative); }, value.variant());
}

void ValueWriter::writeOptional(const std::optional<EncodableValue>& value) {
    if (!value) {
        writeByte(wire::kAbsent);
        return;
    }
    writeByte(wire::kPresent);
    writeValue(*value);
}

void ValueWriter::writeAlternative(std::monostate) {
    writeByte(wire::kNull);
}

void ValueWriter::writeAlternative(bool flag) {
    writeByte(flag ? wire::kTrue : wire::kFalse);
}

void ValueWriter::writeAlternative(int32_t number) {
    writeByte(wire::kInt32);
    // The unsigned cast keeps the two's complement bits, so -1 is written as four bytes FF.
    writeLittleEndian(static_cast<uint32_t>(number));
}

void ValueWriter::writeAlternative(int64_t number) {
    writeByte(wire::kInt64);
    writeLittleEndian(static_cast<uint64_t>(number));
}

void ValueWriter::writeAlternative(double number) {
    writeByte(wire::kDouble);
    writeLittleEndian(std::bit_cast<uint64_t>(number));
}

void ValueWriter::writeAlternative(const std::string& text) {
    writeByte(wire::kString);
    writeText(text);
}

void ValueWriter::writeAlternative(const EncodableList& list) {
    writeByte(wire::kList);
    writeSize(list.size());
    for (const EncodableValue& item : list)
        writeValue(item);
}

void ValueWriter::writeAlternative(const EncodableMap& map) {
    writeByte(wire::kMap);
    writeSize(map.size());
    // Entries go out in stored order, duplicates included, so equal maps with a different order
    // encode differently.
    for (const auto& [key, value] : map) {
        writeValue(key);
        writeValue(value);
    }
}

}  // namespace quillmere::codec
