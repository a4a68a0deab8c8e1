#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// Turns answer bytes into the value the app works with.
class HttpBody {
public:
    // Deeper nesting is refused before parsing: later code walks values recursively.
    static constexpr int kMaxJsonDepth = 128;

    // A JSON answer (JSON content type, or none) becomes its JSON value; any other answer,
    // and JSON that does not parse, stays text (invalid UTF-8 replaced). An empty body is "".
    // Throws std::length_error when JSON nests deeper than kMaxJsonDepth.
    static nlohmann::ordered_json decode(const QByteArray& bytes, const QString& contentType);

    // The name of a decoded value's kind: "object", "list", "text", "number", "boolean", "null".
    static std::string typeName(const nlohmann::ordered_json& value);

private:
    static bool _isJsonContentType(const QString& contentType);
    static int _nestingDepth(const QByteArray& bytes);
};
