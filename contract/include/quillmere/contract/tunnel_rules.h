#pragma once

#include <array>
#include <string>
#include <string_view>

#include "quillmere/contract/tunnel_channel_contract.h"

// The completion rules both sides apply to the tunnel parameters. Each side logs what it
// completed in its own words; these functions only compute.
namespace quillmere::contract {

// The characters a trim removes.
enum class Blanks {
    // Space, tab, carriage return and line feed: what the host strips from every parameter
    // before it writes the configuration file.
    lineBlanks,
    // White space as Unicode defines it, plus the byte order mark: what the app strips from
    // the backend's texts.
    unicode,
};

namespace detail {

inline constexpr std::array<std::string_view, 4> kLineBlanks = {" ", "\t", "\r", "\n"};

// As UTF-8 byte sequences.
inline constexpr std::array<std::string_view, 26> kUnicodeBlanks = {
    " ",
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    "\xC2\x85",
    "\xC2\xA0",
    "\xE1\x9A\x80",
    "\xE2\x80\x80",
    "\xE2\x80\x81",
    "\xE2\x80\x82",
    "\xE2\x80\x83",
    "\xE2\x80\x84",
    "\xE2\x80\x85",
    "\xE2\x80\x86",
    "\xE2\x80\x87",
    "\xE2\x80\x88",
    "\xE2\x80\x89",
    "\xE2\x80\x8A",
    "\xE2\x80\xA8",
    "\xE2\x80\xA9",
    "\xE2\x80\xAF",
    "\xE2\x81\x9F",
    "\xE3\x80\x80",
    "\xEF\xBB\xBF",
};

template <std::size_t N>
std::size_t LeadingBlank(std::string_view text, const std::array<std::string_view, N>& blanks) {
    for (const std::string_view blank : blanks) {
        if (text.starts_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

template <std::size_t N>
std::size_t TrailingBlank(std::string_view text, const std::array<std::string_view, N>& blanks) {
    for (const std::string_view blank : blanks) {
        if (text.ends_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

template <std::size_t N>
std::string TrimBy(std::string_view text, const std::array<std::string_view, N>& blanks) {
    while (const std::size_t n = LeadingBlank(text, blanks)) {
        text.remove_prefix(n);
    }
    while (const std::size_t n = TrailingBlank(text, blanks)) {
        text.remove_suffix(n);
    }
    return std::string(text);
}

}  // namespace detail

// The text without the blanks at either end; a text of blanks only becomes empty.
inline std::string Trim(std::string_view text, Blanks blanks) {
    switch (blanks) {
        case Blanks::lineBlanks:
            return detail::TrimBy(text, detail::kLineBlanks);
        case Blanks::unicode:
            return detail::TrimBy(text, detail::kUnicodeBlanks);
    }
    return std::string(text);
}

// The tunnel address to use: the fallback address when none was given.
inline std::string AddressOrFallback(std::string_view address) {
    return address.empty() ? std::string(kFallbackAddress) : std::string(address);
}

// Whether the address names no prefix length.
inline bool LacksPrefixLength(std::string_view address) {
    return address.find('/') == std::string_view::npos;
}

// An address without a prefix length gets "/24".
inline std::string WithPrefixLength(std::string_view address) {
    std::string completed(address);
    if (LacksPrefixLength(completed)) {
        completed += "/24";
    }
    return completed;
}

// The DNS servers to use: the default pair when none were given.
inline std::string DnsOrDefault(std::string_view dns) {
    return dns.empty() ? std::string(kDefaultDns) : std::string(dns);
}

// The server's key, or the client's own public key when the server named none (older backends
// sent one key for both).
inline std::string ServerKeyOrClientKey(std::string_view serverKey, std::string_view clientKey) {
    return serverKey.empty() ? std::string(clientKey) : std::string(serverKey);
}

}  // namespace quillmere::contract
