#include "utf8.h"

#include <cstddef>
#include <cstdint>

namespace quillmere::codec {
namespace {

struct LeadByte {
    std::size_t length;  // bytes in the sequence, 0 when the byte cannot start one
    uint8_t secondLow;   // the second byte's range depends on the lead byte
    uint8_t secondHigh;
};

LeadByte classify(uint8_t lead) {
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

bool isContinuation(uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// Length of the valid sequence starting at `pos`, or 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t pos) {
    const LeadByte lead = classify(static_cast<uint8_t>(text[pos]));
    if (lead.length == 0 || lead.length > text.size() - pos)
        return 0;
    if (lead.length == 1)
        return 1;
    const auto second = static_cast<uint8_t>(text[pos + 1]);
    if (second < lead.secondLow || second > lead.secondHigh)
        return 0;
    for (std::size_t i = 2; i < lead.length; ++i) {
        if (!isContinuation(static_cast<uint8_t>(text[pos + i])))
            return 0;
    }
    return lead.length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = sequenceLength(text, pos);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

}  // namespace quillmere::codec
