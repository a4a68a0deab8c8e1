/*
 * Turns the bytes of an answer into a JSON value, and into a JSON string when the content type is
 * not JSON or the text does not parse. The checks run from cheap to costly: content type, then one
 * scan of the raw bytes for nesting, then the parser, so a body that nests too deep is refused
 * before a tree is built for it. No state is kept between calls.
 */
#include "app/net/http_body.h"

#include <stdexcept>

nlohmann::ordered_json HttpBody::decode(const QByteArray& bytes, const QString& contentType) {
    // As text (invalid UTF-8 replaced), only when the body is not taken as JSON: a large
    // catalogue would otherwise be converted twice for nothing.
    const auto text = [&bytes] { return QString::fromUtf8(bytes).toStdString(); };
    if (bytes.isEmpty() || !_isJsonContentType(contentType)) {
        return text();
    }
    // Exactly 128 levels still pass; 129 throw.
    if (_nestingDepth(bytes) > kMaxJsonDepth) {
        throw std::length_error("the answer nests deeper than " + std::to_string(kMaxJsonDepth) +
                                " levels");
    }
    // The last argument turns parser exceptions off: bad JSON comes back as a discarded value and
    // takes the text branch below.
    auto parsed = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return text();
    }
    return parsed;
}

std::string HttpBody::typeName(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::object:
            return "object";
        case nlohmann::ordered_json::value_t::array:
            return "list";
        case nlohmann::ordered_json::value_t::string:
            return "text";
        case nlohmann::ordered_json::value_t::boolean:
            return "boolean";
        case nlohmann::ordered_json::value_t::number_integer:
        case nlohmann::ordered_json::value_t::number_unsigned:
        case nlohmann::ordered_json::value_t::number_float:
            return "number";
        case nlohmann::ordered_json::value_t::null:
            return "null";
        case nlohmann::ordered_json::value_t::binary:
        case nlohmann::ordered_json::value_t::discarded:
            return "other";
    }
    return "other";
}

bool HttpBody::_isJsonContentType(const QString& contentType) {
    if (contentType.isEmpty()) {
        return true;
    }
    // "Application/Problem+JSON; charset=utf-8" is cut to "application/problem+json" and matches
    // by its suffix.
    const QString mime = contentType.section(u';', 0, 0).trimmed().toLower();
    return mime == u"application/json" || mime.endsWith(u"+json");
}

// Brackets inside strings must not count: {"a":[1,"]"]} gives 2. A stray closer can take the depth
// below zero, but such text does not parse and ends as text.
int HttpBody::_nestingDepth(const QByteArray& bytes) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}
