/*
 * Reworks the text of a comma-separated list of address ranges. Both public functions first cut
 * the list into trimmed, non-empty entries; one swaps a default route for its two halves, the
 * other appends an IPv6 default route when no entry is IPv6. The entries are views into the
 * caller's text, while the results are new strings.
 */
#include "quillmere/tunnel/allowed_ips_split.h"

#include <vector>

namespace quillmere::tunnel {
namespace {

std::string_view Trimmed(std::string_view value) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = value.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string_view> Entries(std::string_view list) {
    std::vector<std::string_view> entries;
    for (;;) {
        const auto comma = list.find(',');
        if (const auto entry = Trimmed(list.substr(0, comma)); !entry.empty()) {
            entries.push_back(entry);
        }
        if (comma == std::string_view::npos) {
            return entries;
        }
        list.remove_prefix(comma + 1);
    }
}

std::string_view Halves(std::string_view entry) {
    // The two /1 ranges cover the same addresses as the /0 but are more specific than a default
    // route. Only these exact spellings are swapped.
    if (entry == "0.0.0.0/0") {
        return "0.0.0.0/1, 128.0.0.0/1";
    }
    if (entry == "::/0") {
        return "::/1, 8000::/1";
    }
    return entry;
}

}  // namespace

std::string SplitDefaultRoutes(std::string_view allowedIps) {
    std::string split;
    for (const std::string_view entry : Entries(allowedIps)) {
        if (!split.empty()) {
            split += ", ";
        }
        split += Halves(entry);
    }
    return split;
}

std::optional<std::string> WithIpv6DefaultRoute(std::string_view allowedIps) {
    const auto entries = Entries(allowedIps);
    for (const std::string_view entry : entries) {
        if (entry.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
    }
    std::string added;
    for (const std::string_view entry : entries) {
        added += std::string(entry) + ", ";
    }
    return added + "::/0";
}

}  // namespace quillmere::tunnel
