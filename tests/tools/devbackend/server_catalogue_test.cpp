/*
 * Checks how a server catalogue is read from JSON, looked up and listed. Valid documents are built
 * from entry(), and the refused ones mostly change a single thing in it, so that each failure has
 * one cause. The seed file shipped for the backend is loaded too.
 */
#include "server_catalogue.h"
#include "devbackend_process.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace quillmere::devbackend {
namespace {

using Json = nlohmann::ordered_json;

// A valid entry with everything these tests need. It has no city, which the listing test below
// relies on.
Json entry(const std::string& id, int load) {
    return {{"id", id},     {"name", "N " + id},   {"country", "Germany"}, {"country_code", "DE"},
            {"load", load}, {"host", id + ".test"}};
}

TEST(ServerCatalogueTest, SeedFileHoldsServersOfSeveralCountries) {
    const auto catalogue =
        ServerCatalogue::fromFile(test_support::DevbackendProcess::seedFile("servers.json"));
    EXPECT_GE(catalogue.servers().size(), 8u);
    EXPECT_LE(catalogue.servers().size(), 12u);
    // The set drops repeated country codes, so its size counts different countries.
    std::set<std::string> countries;
    for (const auto& server : catalogue.servers()) {
        countries.insert(server.countryCode);
    }
    EXPECT_GE(countries.size(), 5u);
}

TEST(ServerCatalogueTest, AcceptsListAndObjectKeepingOrder) {
    // "b" stands before "a" on purpose: sorting by id would fail the order checks.
    const Json list = Json::array({entry("b", 5), entry("a", 70)});
    // The same list is read twice, first as a bare array and then wrapped in an object under
    // "servers".
    for (const Json& doc : {list, Json{{"servers", list}}}) {
        const auto catalogue = ServerCatalogue::fromJson(doc);
        ASSERT_EQ(catalogue.servers().size(), 2u);
        EXPECT_EQ(catalogue.servers()[0].id, "b");
        EXPECT_EQ(catalogue.servers()[1].load, 70);
        // An unknown id gives a null pointer, so the result is checked before it is dereferenced.
        ASSERT_NE(catalogue.find("a"), nullptr);
        EXPECT_EQ(catalogue.find("a")->host, "a.test");
        EXPECT_EQ(catalogue.find("c"), nullptr);
    }
}

TEST(ServerCatalogueTest, EveryServerHasItsOwnKey) {
    const auto catalogue = ServerCatalogue::fromJson(Json::array({entry("a", 1), entry("b", 2)}));
    const auto& servers = catalogue.servers();
    EXPECT_EQ(servers[0].keys.publicKey().size(), 44u);
    EXPECT_NE(servers[0].keys.publicKey(), servers[1].keys.publicKey());
}

TEST(ServerCatalogueTest, ListingShowsPublicFieldsOnly) {
    const auto catalogue = ServerCatalogue::fromJson(Json::array({entry("a", 1)}));
    const Json listing = ServerCatalogue::listing(catalogue.servers()[0]);
    // The comparison covers the whole object, so an added field such as a key would fail it. The
    // city missing from the entry shows up as empty text.
    EXPECT_EQ(listing, (Json{{"id", "a"},
                             {"name", "N a"},
                             {"country", "Germany"},
                             {"country_code", "DE"},
                             {"city", ""},
                             {"load", 1},
                             {"host", "a.test"}}));
}

struct BadCatalogue {
    const char* name;
    Json doc;
};

class BadCatalogueTest : public ::testing::TestWithParam<BadCatalogue> {};

TEST_P(BadCatalogueTest, IsRefused) {
    EXPECT_THROW(ServerCatalogue::fromJson(GetParam().doc), std::runtime_error);
}

// Takes its entry by value, so the change affects a copy; with() does the same.
Json without(Json e, const char* key) {
    e.erase(key);
    return e;
}

Json with(Json e, const char* key, Json value) {
    e[key] = std::move(value);
    return e;
}

// Loads are not converted or rounded: the text "5" and the number 5.5 are both refused. 101 is
// refused as too high, while 70 is accepted above. The two entries sharing an id differ in load,
// yet still count as duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCatalogueTest,
    ::testing::Values(BadCatalogue{"Text", "servers"},
                      BadCatalogue{"ServersObject", {{"servers", Json::object()}}},
                      BadCatalogue{"EntryNotObject", Json::array({1})},
                      BadCatalogue{"DuplicateId", Json::array({entry("a", 1), entry("a", 2)})},
                      BadCatalogue{"MissingHost", Json::array({without(entry("a", 1), "host")})},
                      BadCatalogue{"NumericId", Json::array({with(entry("a", 1), "id", 7)})},
                      BadCatalogue{"LoadText", Json::array({with(entry("a", 1), "load", "5")})},
                      BadCatalogue{"LoadReal", Json::array({with(entry("a", 1), "load", 5.5)})},
                      BadCatalogue{"LoadTooHigh", Json::array({entry("a", 101)})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::devbackend
