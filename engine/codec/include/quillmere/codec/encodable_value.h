#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmere::codec {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
// Pairs rather than a sorted map: entry order is part of the value and keys may be of any kind.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      EncodableList, EncodableMap>;

// One value of the standard method codec. It is a std::variant, so std::get_if and
// std::holds_alternative work on it directly. Equality follows the alternatives' own ==,
// so a double NaN is unequal to itself.
class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;

    EncodableValue() = default;
    // Without these a string literal would pick the bool alternative.
    EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}
    EncodableValue(std::string_view text) : EncodableVariant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    // The value of the first map entry whose key is the string `stringKey`; nullptr when this
    // is not a map or no such entry exists.
    const EncodableValue* find(std::string_view stringKey) const;

    // "null", "bool", "int32", "int64", "double", "string", "list" or "map".
    const char* kindName() const;

    const EncodableVariant& variant() const { return *this; }

    friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
        return static_cast<const EncodableVariant&>(a) == static_cast<const EncodableVariant&>(b);
    }
};

}  // namespace quillmere::codec
