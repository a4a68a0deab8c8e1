/*
 * Turns JSON values into display text by one recursive walk. appendValue picks the form by type,
 * and lists and objects call back into it for their items, all appending to one string. The mode
 * travels down with the walk, so log text masks private keys at any depth while plain text keeps
 * them. Strings are neither quoted nor escaped, so the result cannot be parsed back: {"a":"1, b:
 * 2"} becomes {a: 1, b: 2}.
 */
#include "app/models/json_text.h"

#include "app/models/redaction.h"

#include <quillmere/contract/tunnel_rules.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

enum class Mode { Plain, Log };

constexpr double kPlainMin = 1e-6;
constexpr double kPlainLimit = 1e21;

// Declared ahead because appendList and appendObject recurse into it.
void appendValue(std::string& out, const nlohmann::ordered_json& value, Mode mode);

void appendReal(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // Plain decimal notation between 1e-6 and 1e21; exponent notation only outside that range.
    // Either way the digits are the shortest that read back as the same double.
    const double magnitude = std::fabs(value);
    // Zero is tested apart, since it lies below kPlainMin and would otherwise take the exponent
    // form.
    const bool plain = magnitude == 0.0 || (magnitude >= kPlainMin && magnitude < kPlainLimit);
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), result.ptr);
    const auto exponent = text.find('e');
    const auto mantissaEnd = exponent == std::string::npos ? text.size() : exponent;
    // to_chars leaves out the point when the mantissa is whole. The insertion goes before any
    // exponent: 2e-7 is first "2e-07" with the e at index 1, and becomes "2.0e-07".
    if (text.find('.') == std::string::npos) {
        text.insert(mantissaEnd, ".0");
    }
    out += text;
}

void appendList(std::string& out, const nlohmann::ordered_json& list, Mode mode) {
    out += '[';
    bool first = true;
    for (const auto& item : list) {
        if (!first) {
            out += ", ";
        }
        first = false;
        appendValue(out, item, mode);
    }
    out += ']';
}

void appendObject(std::string& out, const nlohmann::ordered_json& object, Mode mode) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : object.items()) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += key;
        out += ": ";
        // The whole value is replaced without being visited, even when it is null, a list or an
        // object.
        if (mode == Mode::Log && Redaction::isPrivateKeyName(key)) {
            out += Redaction::kPrivateKeyMask;
        } else {
            appendValue(out, item, mode);
        }
    }
    out += '}';
}

void appendValue(std::string& out, const nlohmann::ordered_json& value, Mode mode) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::string:
            out += value.get_ref<const std::string&>();
            return;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Type::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        // Read as unsigned, because a value above the signed 64-bit maximum, such as
        // 18446744073709551615, would come out as -1 through the signed branch.
        case Type::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Type::number_float:
            appendReal(out, value.get<double>());
            return;
        case Type::array:
            appendList(out, value, mode);
            return;
        case Type::object:
            appendObject(out, value, mode);
            return;
        case Type::null:
            out += "null";
            return;
        // Neither kind has a text form here, so nothing is appended.
        case Type::binary:
        case Type::discarded:
            return;
    }
}

std::string textOf(const nlohmann::ordered_json& value, Mode mode) {
    std::string out;
    appendValue(out, value, mode);
    return out;
}

}  // namespace

std::string JsonText::toText(const nlohmann::ordered_json& value) {
    // Only a null at the top gives empty text; nested ones go through appendValue and become
    // "null".
    if (value.is_null()) {
        return {};
    }
    return textOf(value, Mode::Plain);
}

std::string JsonText::logText(const nlohmann::ordered_json& value) {
    return textOf(value, Mode::Log);
}

std::string JsonText::keysText(const nlohmann::ordered_json& object) {
    std::string out = "[";
    if (object.is_object()) {
        bool first = true;
        for (const auto& [key, item] : object.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += key;
        }
    }
    out += ']';
    return out;
}

std::string JsonText::trim(std::string_view text) {
    return quillmere::contract::Trim(text, quillmere::contract::Blanks::unicode);
}

bool JsonText::isBlank(std::string_view text) {
    return trim(text).empty();
}
