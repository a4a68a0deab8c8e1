#pragma once

#include <nlohmann/json.hpp>

#include <optional>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/codec/method_call.h"
#include "quillmere/codec/method_response.h"

namespace quillmere::helper {

// JSON kinds map onto codec kinds: integers become int32 when they fit and int64 otherwise,
// other numbers doubles, arrays lists and objects maps with string keys in their order.
codec::EncodableValue JsonToEncodable(const nlohmann::ordered_json& json);

// The reverse; a map key that is not a string is written as its JSON text.
nlohmann::ordered_json EncodableToJson(const codec::EncodableValue& value);

// {"ok":value}, {"error":{"code":...,"message":...}} or {"notImplemented":true}.
nlohmann::ordered_json ResponseToJson(const codec::MethodResponse& response);

// The reverse: nullopt for anything that is not one of those three shapes.
std::optional<codec::MethodResponse> ResponseFromJson(const nlohmann::ordered_json& json);

// {"method":...,"arguments":...}, the shape ReadCallLine reads; no "arguments" when there are none.
nlohmann::ordered_json CallToJson(const codec::MethodCall& call);

}  // namespace quillmere::helper
