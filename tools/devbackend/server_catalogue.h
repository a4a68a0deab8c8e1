#pragma once

#include "wireguard_key_pair.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::devbackend {

struct CatalogueServer {
    std::string id;
    std::string name;
    std::string country;
    std::string countryCode;
    std::string city;
    int load = 0;
    std::string host;
    // The server side of the WireGuard tunnel; made fresh on every start.
    WireGuardKeyPair keys;
};

// The VPN servers a signed-in user may connect to, in seed-file order.
class ServerCatalogue {
public:
    // Reads {"servers": [...]} or a bare list of {"id", "name", "country", "country_code",
    // "city", "load", "host"}; throws std::runtime_error naming the entry on bad input.
    static ServerCatalogue fromFile(const std::filesystem::path& file);
    static ServerCatalogue fromJson(const nlohmann::ordered_json& doc);

    const CatalogueServer* find(const std::string& id) const;
    const std::vector<CatalogueServer>& servers() const { return _servers; }

    // The public listing of one server (no keys).
    static nlohmann::ordered_json listing(const CatalogueServer& server);

private:
    static CatalogueServer parseEntry(const nlohmann::ordered_json& entry);

    std::vector<CatalogueServer> _servers;
};

}  // namespace quillmere::devbackend
