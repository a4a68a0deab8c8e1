/*
 * Decides from the arguments and the environment whether the helper may serve its caller, and
 * which user id it serves. Both functions read variables only through the given lookup, and take
 * the mere presence of PKEXEC_UID as the sign of a start through pkexec.
 */
#include "caller_checks.h"

#include <charconv>
#include <string_view>

namespace quillmere::helper {

std::optional<std::string> RefusalOfCaller(std::span<const std::string_view> arguments,
                                           const char* (*lookup)(const char*)) {
    const bool throughPkexec = lookup("PKEXEC_UID") != nullptr;
    if (!arguments.empty()) {
        return "it takes no arguments (got \"" + std::string(arguments.front()) + "\"" +
               (arguments.size() > 1 ? " and more" : "") + ")";
    }
    if (!throughPkexec) {
        return std::nullopt;
    }
    for (const std::string_view variable : kTestSeamVariables) {
        // A variable set to an empty text is refused as well, since only null counts as unset.
        if (lookup(std::string(variable).c_str()) != nullptr) {
            return std::string(variable) +
                   " is set, and a caller through pkexec may not choose tools";
        }
    }
    return std::nullopt;
}

namespace {

constexpr std::uint32_t kNoUser = 0xFFFFFFFFu;

}  // namespace

std::uint32_t CallerUid(const char* (*lookup)(const char*), std::uint32_t realUid) {
    const char* variable = lookup("PKEXEC_UID");
    if (variable == nullptr) {
        return realUid;
    }
    const std::string_view text(variable);
    std::uint32_t uid = 0;
    // The whole text must be the number: "1000" gives 1000, while "1000x" stops before the x and
    // "4294967296" is out of range, so both end as kNoUser.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    // pkexec sets it itself; a value that is no number names no one, and gets no one's rights.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return kNoUser;
    }
    return uid;
}

}  // namespace quillmere::helper
