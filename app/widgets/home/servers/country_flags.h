#pragma once

#include <array>
#include <string_view>

// The countries the server list draws a flag for, in the order they are tried: the first key
// found anywhere inside a server's country text wins, so "Federal Republic of Germany" finds
// "germany". Letters are the two regional-indicator letters of the flag.
struct CountryFlag {
    std::string_view key;
    char letters[3];
};

inline constexpr std::array<CountryFlag, 30> kCountryFlags{{
    {"United States", "US"}, {"United Kingdom", "GB"}, {"Germany", "DE"},
    {"Japan", "JP"},         {"Australia", "AU"},      {"Canada", "CA"},
    {"France", "FR"},        {"Netherlands", "NL"},    {"Singapore", "SG"},
    {"Switzerland", "CH"},   {"Sweden", "SE"},         {"Brazil", "BR"},
    {"India", "IN"},         {"South Korea", "KR"},    {"Italy", "IT"},
    {"Spain", "ES"},         {"Poland", "PL"},         {"Ukraine", "UA"},
    {"Romania", "RO"},       {"Czech Republic", "CZ"}, {"Norway", "NO"},
    {"Denmark", "DK"},       {"Finland", "FI"},        {"Austria", "AT"},
    {"Belgium", "BE"},       {"Mexico", "MX"},         {"Argentina", "AR"},
    {"Turkey", "TR"},        {"Israel", "IL"},         {"South Africa", "ZA"},
}};

// Shown for a country no key matches.
inline constexpr std::u16string_view kGlobeFlag = u"\U0001F310";
