/*
 * Converts between JSON and the codec's values, and between method calls or responses and the
 * small objects that carry them over the pipe. The two value converters recurse through lists and
 * maps, and the response and call functions build on them. A round trip does not always restore
 * the same kind: a map key that was not a string comes back as one, and an unsigned number beyond
 * int64 comes back as a double.
 */
#include "json_values.h"

#include <cstdint>
#include <limits>
#include <variant>

namespace quillmere::helper {
namespace {

using codec::EncodableList;
using codec::EncodableMap;
using codec::EncodableValue;
using Json = nlohmann::ordered_json;

// Both bounds are inclusive: 2147483647 stays an int32, 2147483648 becomes an int64.
EncodableValue IntegerValue(std::int64_t number) {
    if (number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max()) {
        return EncodableValue(static_cast<std::int32_t>(number));
    }
    return EncodableValue(number);
}

// The parser stores non-negative integers as unsigned, so an ordinary 5 comes through here and
// still ends as an int32.
EncodableValue UnsignedValue(std::uint64_t number) {
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return IntegerValue(static_cast<std::int64_t>(number));
    }
    // No int64 can hold it, so precision is given up for range: 18446744073709551615 becomes the
    // double 18446744073709551616.
    return EncodableValue(static_cast<double>(number));
}

// A string key is used as it is, without quotes; an integer key 5 becomes "5". The replace handler
// keeps invalid UTF-8 inside a list or map key from throwing.
std::string KeyText(const EncodableValue& key) {
    if (const auto* text = std::get_if<std::string>(&key)) {
        return *text;
    }
    return EncodableToJson(key).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

EncodableValue JsonToEncodable(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
        // A parse that failed without throwing yields this kind, so it turns into a null value
        // here; a caller that must tell the two apart has to check first.
        case Json::value_t::discarded:
            return EncodableValue();
        case Json::value_t::boolean:
            return EncodableValue(json.get<bool>());
        case Json::value_t::number_integer:
            return IntegerValue(json.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return UnsignedValue(json.get<std::uint64_t>());
        case Json::value_t::number_float:
            return EncodableValue(json.get<double>());
        case Json::value_t::string:
            return EncodableValue(json.get<std::string>());
        // JSON text has no binary kind, and it is mapped to null rather than to bytes.
        case Json::value_t::binary:
            return EncodableValue();
        case Json::value_t::array: {
            EncodableList list;
            for (const Json& item : json) {
                list.push_back(JsonToEncodable(item));
            }
            return EncodableValue(std::move(list));
        }
        case Json::value_t::object: {
            EncodableMap map;
            for (const auto& [key, item] : json.items()) {
                map.emplace_back(EncodableValue(key), JsonToEncodable(item));
            }
            return EncodableValue(std::move(map));
        }
    }
    // Each kind returns above; this covers a value outside the enumeration.
    return EncodableValue();
}

Json EncodableToJson(const EncodableValue& value) {
    // The empty value, lists and maps need their own branches; the remaining alternatives go
    // through the JSON library's own conversion.
    return std::visit(
        [](const auto& item) -> Json {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                Json list = Json::array();
                for (const EncodableValue& element : item) {
                    list.push_back(EncodableToJson(element));
                }
                return list;
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                Json object = Json::object();
                for (const auto& [key, element] : item) {
                    // Keys that differ in kind can meet as text: with an integer key 5 and a
                    // string key "5", the later element replaces the earlier one.
                    object[KeyText(key)] = EncodableToJson(element);
                }
                return object;
            } else {
                return Json(item);
            }
        },
        value.variant());
}

Json ResponseToJson(const codec::MethodResponse& response) {
    switch (response.kind) {
        case codec::MethodResponse::Kind::Success:
            return Json{{"ok", EncodableToJson(response.value)}};
        case codec::MethodResponse::Kind::Error: {
            Json error{{"code", response.errorCode}, {"message", response.errorMessage}};
            // Left out when absent, so that ResponseFromJson can tell no details from details that
            // are null.
            if (response.errorDetails) {
                error["details"] = EncodableToJson(*response.errorDetails);
            }
            return Json{{"error", std::move(error)}};
        }
        case codec::MethodResponse::Kind::NotImplemented:
            return Json{{"notImplemented", true}};
    }
    return Json{{"notImplemented", true}};
}

std::optional<codec::MethodResponse> ResponseFromJson(const Json& json) {
    // Exactly one member is required, so an object with both "ok" and "error" is rejected rather
    // than read by whichever is looked up first.
    if (!json.is_object() || json.size() != 1) {
        return std::nullopt;
    }
    if (const auto ok = json.find("ok"); ok != json.end()) {
        return codec::MethodResponse::success(JsonToEncodable(*ok));
    }
    // The key alone decides; its value is not read.
    if (const auto notImplemented = json.find("notImplemented"); notImplemented != json.end()) {
        return codec::MethodResponse::notImplemented();
    }
    const auto error = json.find("error");
    if (error == json.end() || !error->is_object()) {
        return std::nullopt;
    }
    const auto code = error->find("code");
    const auto message = error->find("message");
    // Code and message are both required as strings, while details may be missing or of any kind.
    if (code == error->end() || !code->is_string() || message == error->end() ||
        !message->is_string()) {
        return std::nullopt;
    }
    std::optional<EncodableValue> details;
    if (const auto found = error->find("details"); found != error->end()) {
        details = JsonToEncodable(*found);
    }
    return codec::MethodResponse::error(code->get<std::string>(), message->get<std::string>(),
                                        std::move(details));
}

Json CallToJson(const codec::MethodCall& call) {
    Json json{{"method", call.method}};
    // Absent arguments leave the member out, which keeps them distinct from an explicit null.
    if (call.arguments) {
        json["arguments"] = EncodableToJson(*call.arguments);
    }
    return json;
}

}  // namespace quillmere::helper
