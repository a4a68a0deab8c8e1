/*
 * Hides private keys in two ways: masked rebuilds a JSON value with the mask in place of
 * private-key entries, while hidePrivateKeys gathers the key texts from a JSON value and replaces
 * them inside free text. Both walk objects and lists recursively and decide by entry name.
 */
#include "app/models/redaction.h"

#include <vector>

#include "app/models/json_text.h"

namespace {

using Json = nlohmann::ordered_json;

void collectPrivateKeys(const Json& value, std::vector<std::string>& keys) {
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            if (Redaction::isPrivateKeyName(key) && !item.is_null()) {
                std::string text = JsonText::toText(item);
                // A blank key must not be collected: an empty text matches at every position, so
                // the loop in hidePrivateKeys would never end, and a single space would mask
                // ordinary blanks.
                if (!JsonText::isBlank(text)) {
                    keys.push_back(std::move(text));
                }
            }
            collectPrivateKeys(item, keys);
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            collectPrivateKeys(item, keys);
        }
    }
}

}  // namespace

bool Redaction::isPrivateKeyName(std::string_view key) {
    return key == "private_key" || key == "privateKey";
}

Json Redaction::masked(const Json& value) {
    if (value.is_object()) {
        Json result = Json::object();
        for (const auto& [key, item] : value.items()) {
            result[key] = isPrivateKeyName(key) ? Json(std::string(kPrivateKeyMask)) : masked(item);
        }
        return result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const Json& item : value) {
            result.push_back(masked(item));
        }
        return result;
    }
    return value;
}

std::string Redaction::hidePrivateKeys(std::string text, const Json& root) {
    std::vector<std::string> keys;
    collectPrivateKeys(root, keys);
    for (const auto& key : keys) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
            text.replace(at, key.size(), kPrivateKeyMask);
            // Moves past the mask just written, so its own characters are not searched.
            at += kPrivateKeyMask.size();
        }
    }
    return text;
}
