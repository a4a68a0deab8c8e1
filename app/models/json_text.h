#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The one rule by which the app turns any JSON value into text, and the small text helpers
// that the answer parsers share.
//
// - a string is taken unchanged; true and false are "true" and "false";
// - an integer (signed or unsigned) is written in decimal;
// - a real is written in the shortest decimal form that reads back as the same double, with at
//   least one digit after the point: 2.0 -> "2.0", 0.1 -> "0.1", -0.0 -> "-0.0", 1e16 ->
//   "10000000000000000.0", 0.000015 -> "0.000015". Only magnitudes from 1e21 up or below 1e-6
//   take the exponent form, with ".0" added to a bare mantissa and a printf-style exponent:
//   1e21 -> "1.0e+21", 1.5e-7 -> "1.5e-07". Non-finite
//   values (never produced by parsing) are "NaN", "Infinity" and "-Infinity";
// - a list is "[" + its items' texts joined by ", " + "]";
// - an object is "{" + "key: value" entries joined by ", " + "}", keys unquoted;
// - null inside a list or object is "null". A null value on its own has no text: toText gives
//   "" and callers decide what a missing value means; logText gives "null".
class JsonText {
public:
    static std::string toText(const nlohmann::ordered_json& value);

    // The text of a value inside a log line: null is "null", and the value of every
    // private-key entry, at any depth, is replaced by Redaction's mask.
    static std::string logText(const nlohmann::ordered_json& value);

    // An object's keys in order as "[k1, k2]"; "[]" for anything that is not an object.
    static std::string keysText(const nlohmann::ordered_json& object);

    // Leading and trailing white space, ASCII and Unicode, removed.
    static std::string trim(std::string_view text);
    static bool isBlank(std::string_view text);
};
