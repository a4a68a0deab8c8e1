/*
 * Looks up map entries by string key and names the held alternative, both straight from the
 * variant base.
 */
#include "quillmere/codec/encodable_value.h"

#include <iterator>

namespace quillmere::codec {

const EncodableValue* EncodableValue::find(std::string_view stringKey) const {
    const auto* map = std::get_if<EncodableMap>(this);
    if (map == nullptr)
        return nullptr;
    for (const auto& [key, value] : *map) {
        const auto* text = std::get_if<std::string>(&key);
        if (text != nullptr && *text == stringKey)
            return &value;
    }
    return nullptr;
}

const char* EncodableValue::kindName() const {
    // Indexed by index(), so the names must follow the order of EncodableVariant's alternatives;
    // the assertion below checks only how many there are.
    static constexpr const char* kNames[] = {"null",   "bool",   "int32", "int64",
                                             "double", "string", "list",  "map"};
    static_assert(std::size(kNames) == std::variant_size_v<EncodableVariant>);
    return kNames[index()];
}

}  // namespace quillmere::codec
