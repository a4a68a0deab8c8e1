/*
 * Turns a JSON seed into an ordered list of servers, each with its own freshly generated WireGuard
 * key pair. Reading a file only parses the text and hands the document on, so both entry points
 * share the same checks. One bad entry rejects the whole seed, and each level puts its context
 * before the error text, giving for example "servers file F: entry 1: duplicate id".
 */
#include "server_catalogue.h"

#include <fstream>
#include <set>
#include <stdexcept>

namespace quillmere::devbackend {

namespace {

std::string requireText(const nlohmann::ordered_json& entry, const char* key, bool allowEmpty) {
    const auto it = entry.find(key);
    // With allowEmpty an empty text passes, but a missing key or another JSON type still throws.
    if (it == entry.end() || !it->is_string() || (!allowEmpty && it->get<std::string>().empty())) {
        throw std::runtime_error(std::string("\"") + key + "\" must be a non-empty text");
    }
    return it->get<std::string>();
}

}  // namespace

ServerCatalogue ServerCatalogue::fromFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read servers file " + file.string());
    }
    // The false argument turns off parse exceptions; a syntax error gives a discarded value,
    // tested next.
    const auto doc = nlohmann::ordered_json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
        throw std::runtime_error("servers file " + file.string() + " is not valid JSON");
    }
    try {
        return fromJson(doc);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("servers file " + file.string() + ": " + e.what());
    }
}

ServerCatalogue ServerCatalogue::fromJson(const nlohmann::ordered_json& doc) {
    const nlohmann::ordered_json* list = &doc;
    // An object without "servers" stays selected here and is then refused by the array check.
    if (doc.is_object() && doc.contains("servers")) {
        list = &doc["servers"];
    }
    if (!list->is_array()) {
        throw std::runtime_error("expected a list of servers or {\"servers\": [...]}");
    }
    ServerCatalogue catalogue;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < list->size(); ++i) {
        try {
            CatalogueServer server = parseEntry((*list)[i]);
            // The set serves only this duplicate check; the vector keeps the seed's order. Entry
            // numbers in errors count from 0.
            if (!ids.insert(server.id).second) {
                throw std::runtime_error("duplicate id \"" + server.id + "\"");
            }
            catalogue._servers.push_back(std::move(server));
        } catch (const std::runtime_error& e) {
            throw std::runtime_error("entry " + std::to_string(i) + ": " + e.what());
        }
    }
    return catalogue;
}

// The result points into _servers, so it must not outlive the catalogue; an unknown id gives null.
const CatalogueServer* ServerCatalogue::find(const std::string& id) const {
    for (const auto& server : _servers) {
        if (server.id == id) {
            return &server;
        }
    }
    return nullptr;
}

nlohmann::ordered_json ServerCatalogue::listing(const CatalogueServer& server) {
    return {{"id", server.id},           {"name", server.name},
            {"country", server.country}, {"country_code", server.countryCode},
            {"city", server.city},       {"load", server.load},
            {"host", server.host}};
}

CatalogueServer ServerCatalogue::parseEntry(const nlohmann::ordered_json& entry) {
    if (!entry.is_object()) {
        throw std::runtime_error("must be a JSON object");
    }
    const auto load = entry.find("load");
    // A number such as 50.0 is refused as it is not an integer. The range is tested as long long,
    // so the later cast to int cannot cut off a large value.
    if (load == entry.end() || !load->is_number_integer() || load->get<long long>() < 0 ||
        load->get<long long>() > 100) {
        throw std::runtime_error("\"load\" must be an integer from 0 to 100");
    }
    // Braced values are evaluated from left to right, so the first bad text field is the one
    // reported, and keys are generated only once the fields have passed.
    return CatalogueServer{requireText(entry, "id", false),
                           requireText(entry, "name", false),
                           requireText(entry, "country", false),
                           requireText(entry, "country_code", false),
                           entry.contains("city") ? requireText(entry, "city", true) : "",
                           static_cast<int>(load->get<long long>()),
                           requireText(entry, "host", false),
                           WireGuardKeyPair::generate()};
}

}  // namespace quillmere::devbackend
