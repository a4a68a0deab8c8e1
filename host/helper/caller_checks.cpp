/*
 * Decides whether the helper may serve its caller: any argument is refused for everyone, and the
 * test variables are refused only when PKEXEC_UID is set.
 */
#include "caller_checks.h"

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
        // Being set is what counts, so an empty value is refused too. The lookup needs a
        // null-terminated name, hence the temporary string.
        if (lookup(std::string(variable).c_str()) != nullptr) {
            return std::string(variable) +
                   " is set, and a caller through pkexec may not choose tools";
        }
    }
    return std::nullopt;
}

}  // namespace quillmere::helper
