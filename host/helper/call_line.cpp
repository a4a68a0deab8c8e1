/*
 * Turns a line of JSON text into a method call in stages: a scan of the nesting depth, the parse,
 * then checks of the shape. Each stage that refuses the line puts its reason in badInput and
 * returns nullopt, so parser exceptions do not reach the caller.
 */
#include "call_line.h"

#include <nlohmann/json.hpp>

#include "json_values.h"

namespace quillmere::helper {
namespace {

using Json = nlohmann::ordered_json;

// Converting a deep document recurses once per level and could exhaust the stack.
bool NestedDeeperThan(std::string_view line, std::size_t limit) {
    std::size_t depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : line) {
        // Brackets inside a string do not count, and an escaped quote does not end it: the text
        // "a\"[" adds no depth.
        if (inText) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            // Sixty-four open levels pass at a limit of 64; the sixty-fifth stops the scan.
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth is unsigned, so a stray closing bracket must not lower it below 0; such a
            // line is left for the parser to reject.
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<codec::MethodCall> ReadCallLine(std::string_view line, std::string& badInput) {
    if (NestedDeeperThan(line, kMaxCallNesting)) {
        badInput = "input nested deeper than " + std::to_string(kMaxCallNesting) + " levels";
        return std::nullopt;
    }
    Json input;
    try {
        input = Json::parse(line);
    } catch (const Json::exception& error) {  // a syntax error or a number out of range
        badInput = error.what();
        return std::nullopt;
    }
    if (!input.is_object()) {
        badInput = "expected a JSON object";
        return std::nullopt;
    }
    const auto method = input.find("method");
    if (method == input.end() || !method->is_string()) {
        badInput = "\"method\" must be a string";
        return std::nullopt;
    }
    codec::MethodCall call{method->get<std::string>(), std::nullopt};
    // Without "arguments" the field stays nullopt, while a value that is present, even null, goes
    // through the conversion.
    if (const auto arguments = input.find("arguments"); arguments != input.end()) {
        call.arguments = JsonToEncodable(*arguments);
    }
    return call;
}

}  // namespace quillmere::helper
