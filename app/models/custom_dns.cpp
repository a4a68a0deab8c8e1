/*
 * Turns typed text into a list of DNS server addresses in one canonical spelling, or into a
 * message saying why it cannot. The text is split into words, each word is parsed as IPv4 or IPv6
 * into numbers, written back from those numbers and then checked for ranges that cannot serve
 * through the tunnel. The first problem ends the parse with an empty list, so a caller gets either
 * all the servers or one error. Working from numbers makes different spellings of one address
 * compare equal.
 */
#include "app/models/custom_dns.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using Groups = std::array<std::uint16_t, 8>;

// Long pastes are cut in messages, so one stays on its line under the field.
constexpr std::size_t kQuotedMax = 40;

bool isBlankOrComma(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Runs of separators yield no empty words: "a, ,b" gives a and b. The views point into the given
// text, which must outlive them.
std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlankOrComma(text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !isBlankOrComma(text[at])) {
            ++at;
        }
        if (at > start) {
            words.push_back(text.substr(start, at - start));
        }
    }
    return words;
}

std::string quoted(std::string_view word) {
    std::string shown(word.substr(0, kQuotedMax));
    if (word.size() > kQuotedMax) {
        shown += "\u2026";
    }
    return "\u201C" + shown + "\u201D";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Dotted decimal with four parts of 0 to 255; a leading zero is refused, since some readers
// take it for octal.
std::optional<std::array<std::uint8_t, 4>> parseIpv4(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t part = 0;
    std::size_t at = 0;
    while (part < bytes.size()) {
        const std::size_t start = at;
        unsigned value = 0;
        // Stopping after three digits keeps the value at 999 or less. A fourth digit is left
        // unread and then fails the dot check or, in the last part, the end check.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - start;
        // A lone "0" passes while "01" is refused; an empty part, as in two dots in a row, has no
        // digits and fails too.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        bytes[part++] = static_cast<std::uint8_t>(value);
        if (part < bytes.size()) {
            if (at >= text.size() || text[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return bytes;
}

// Colon-separated hex groups of one to four digits; the last may be dotted IPv4. Appends to
// groups; false when a group is malformed or there are too many.
bool parseGroups(std::string_view text, bool mayEndInIpv4, std::vector<std::uint16_t>& groups) {
    // Nothing may stand on either side of "::", so empty text is valid and adds no groups. Callers
    // check the total count themselves.
    if (text.empty()) {
        return true;
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t colon = text.find(':', at);
        const std::string_view group =
            text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
        // Only the last group can be dotted. Where that is not allowed, the dot fails as a hex
        // digit further down.
        if (colon == std::string_view::npos && mayEndInIpv4 &&
            group.find('.') != std::string_view::npos) {
            const auto ipv4 = parseIpv4(group);
            if (!ipv4) {
                return false;
            }
            // Two bytes make one group, high byte first: 192 and 168 become 0xC0A8.
            groups.push_back(static_cast<std::uint16_t>((*ipv4)[0] << 8 | (*ipv4)[1]));
            groups.push_back(static_cast<std::uint16_t>((*ipv4)[2] << 8 | (*ipv4)[3]));
            return groups.size() <= 8;
        }
        // An empty group means a stray colon, as in ":1" or "1:". At most four digits keep the
        // value within 16 bits.
        if (group.empty() || group.size() > 4) {
            return false;
        }
        unsigned value = 0;
        for (const char c : group) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups.push_back(static_cast<std::uint16_t>(value));
        if (groups.size() > 8) {
            return false;
        }
        if (colon == std::string_view::npos) {
            return true;
        }
        at = colon + 1;
    }
}

// Without "::" exactly eight groups are needed. With it, the groups before and after are parsed
// apart and the gap is filled with zeros.
std::optional<Groups> parseIpv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    if (gap == std::string_view::npos) {
        if (!parseGroups(text, true, head) || head.size() != 8) {
            return std::nullopt;
        }
    } else {
        const std::string_view before = text.substr(0, gap);
        const std::string_view after = text.substr(gap + 2);
        // The gap must stand for at least one group, so at most seven may be written out. The part
        // before it may not end in dotted IPv4, since that form belongs at the very end of an
        // address.
        if (after.find("::") != std::string_view::npos || !parseGroups(before, false, head) ||
            !parseGroups(after, true, tail) || head.size() + tail.size() > 7) {
            return std::nullopt;
        }
    }
    Groups groups{};
    std::copy(head.begin(), head.end(), groups.begin());
    // The tail is aligned to the end: "fd00::1:2" puts fd00 at index 0, 1 and 2 at indexes 6 and
    // 7, and leaves 1 to 5 zero.
    std::copy(tail.begin(), tail.end(), groups.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return groups;
}

std::string formatIpv4(const std::array<std::uint8_t, 4>& bytes) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

// Lower case, no leading zeros, the longest run of two or more zero groups (the first of equal
// ones) written "::".
std::string formatIpv6(const Groups& groups) {
    // A start of 8 matches no index, so nothing is shortened unless a run is found. Starting the
    // length at 1 makes a run need at least two groups, and the strict comparison below keeps the
    // first of equal runs. Groups 1,0,0,2,0,0,0,3 come out as "1:0:0:2::3".
    std::size_t bestStart = groups.size();
    std::size_t bestLength = 1;
    for (std::size_t i = 0; i < groups.size();) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < groups.size() && groups[end] == 0) {
            ++end;
        }
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == bestStart) {
            text += "::";
            // Moves to the run's last group; the loop's own increment then steps past it.
            i += bestLength - 1;
            continue;
        }
        // No colon is added at the start or straight after "::", which already ends in one.
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        std::string group;
        // Builds digits from the lowest up, so 0x0DB8 gives "db8". The empty check lets a zero
        // group still produce one "0".
        for (unsigned value = groups[i]; value != 0 || group.empty(); value >>= 4) {
            group.insert(group.begin(), kHex[value & 0xF]);
        }
        text += group;
    }
    return text;
}

// Why an address cannot be a DNS server reached through the tunnel; none when it can.
std::optional<std::string> ipv4Refusal(const std::array<std::uint8_t, 4>& bytes,
                                       const std::string& shown) {
    if (bytes[0] == 127) {
        return shown + " is this computer: lookups must go through the tunnel";
    }
    if (bytes[0] == 169 && bytes[1] == 254) {
        return shown + " is a link-local address, which the tunnel does not carry";
    }
    // From 224 up lie the multicast and reserved ranges.
    if (bytes[0] == 0 || bytes[0] >= 224) {
        return shown + " cannot be a DNS server";
    }
    return std::nullopt;
}

std::optional<std::string> ipv6Refusal(const Groups& groups, const std::string& shown) {
    const bool zeroHead = std::all_of(groups.begin(), groups.begin() + 5,
                                      [](std::uint16_t group) { return group == 0; });
    // Five zero groups and then FFFF mark an IPv4 address mapped into IPv6. The last two groups
    // hold its four bytes: 0xC0A8 splits into 192 and 168.
    if (zeroHead && groups[5] == 0xFFFF) {
        const std::array<std::uint8_t, 4> ipv4{
            static_cast<std::uint8_t>(groups[6] >> 8), static_cast<std::uint8_t>(groups[6]),
            static_cast<std::uint8_t>(groups[7] >> 8), static_cast<std::uint8_t>(groups[7])};
        return shown + " is an IPv4 address in IPv6 form; write it as " + formatIpv4(ipv4);
    }
    if (zeroHead && groups[5] == 0 && groups[6] == 0 && groups[7] <= 1) {
        return groups[7] == 1 ? shown + " is this computer: lookups must go through the tunnel"
                              : shown + " cannot be a DNS server";
    }
    // The mask keeps the top ten bits, so first groups from fe80 to febf match.
    if ((groups[0] & 0xFFC0) == 0xFE80) {
        return shown + " is a link-local address, which the tunnel does not carry";
    }
    // A first byte of FF marks IPv6 multicast.
    if ((groups[0] & 0xFF00) == 0xFF00) {
        return shown + " cannot be a DNS server";
    }
    return std::nullopt;
}

// An address that parses but is refused has both fields set, so the error must be looked at first.
struct Checked {
    std::string canonical;
    std::optional<std::string> error;
};

Checked check(std::string_view word) {
    const std::string shown = quoted(word);
    // Tested before parsing, so that an address with an interface suffix gets its own message
    // instead of the general one.
    if (word.find('%') != std::string_view::npos) {
        return {{}, shown + " names a network interface (%\u2026); give the address alone"};
    }
    // A colon alone decides the parser: dotted text without one can only be IPv4.
    if (word.find(':') == std::string_view::npos) {
        if (const auto ipv4 = parseIpv4(word)) {
            return {formatIpv4(*ipv4), ipv4Refusal(*ipv4, shown)};
        }
    } else if (const auto ipv6 = parseIpv6(word)) {
        return {formatIpv6(*ipv6), ipv6Refusal(*ipv6, shown)};
    }
    return {{}, shown + " is not an IPv4 or IPv6 address"};
}

}  // namespace

CustomDns::Parsed CustomDns::parse(std::string_view text) {
    const std::vector<std::string_view> words = tokens(text);
    if (words.empty()) {
        return {{}, "Enter at least one DNS server address"};
    }
    // Counts the words as typed, before any is checked, so repeats count towards the limit.
    if (words.size() > kMaxServers) {
        return {{},
                "At most " + std::to_string(kMaxServers) + " DNS servers; " +
                    std::to_string(words.size()) + " were given"};
    }
    Parsed parsed;
    for (const std::string_view word : words) {
        Checked checked = check(word);
        if (checked.error) {
            return {{}, std::move(checked.error)};
        }
        // Compares canonical forms, so "FD00::1" after "fd00:0::1" is a repeat.
        if (std::find(parsed.servers.begin(), parsed.servers.end(), checked.canonical) !=
            parsed.servers.end()) {
            return {{}, quoted(word) + " is given twice"};
        }
        parsed.servers.push_back(std::move(checked.canonical));
    }
    return parsed;
}

// True for empty text as well, matching the case where parse() finds no words.
bool CustomDns::isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlankOrComma);
}

// The separator is one parse() splits on, so a joined list can be parsed again.
std::string CustomDns::joined(const std::vector<std::string>& servers) {
    std::string text;
    for (const std::string& server : servers) {
        text += (text.empty() ? "" : ", ") + server;
    }
    return text;
}
