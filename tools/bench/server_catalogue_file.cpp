/*
 * Builds the catalogue as one JSON string by plain concatenation, deriving each server's fields
 * from its number alone, so the same count gives the same text.
 */
#include "server_catalogue_file.h"

namespace quillmere::bench {

namespace {

constexpr int kCountries = 50;

}  // namespace

std::string ServerCatalogueFile::json(int servers) {
    std::string text = "{\"servers\": [";
    for (int i = 1; i <= servers; ++i) {
        const int country = i % kCountries;
        const std::string n = std::to_string(i);
        // Country 27 gives 27 % 26 = 1 and 27 / 26 = 1, hence "BB"; country 0 gives "AA".
        const std::string code{static_cast<char>('A' + country % 26),
                               static_cast<char>('A' + country / 26)};
        text += (i > 1 ? "," : "");
        text += "{\"id\": \"bench-" + n + "\", \"name\": \"Bench " + n +
                "\", \"country\": \"Country " + std::to_string(country) +
                "\", \"country_code\": \"" + code + "\", \"city\": \"City " + n +
                "\", \"load\": " + std::to_string((i * 37) % 101) + ", \"host\": \"bench-" + n +
                ".vpn.test\"}";
    }
    return text + "]}\n";
}

}  // namespace quillmere::bench
