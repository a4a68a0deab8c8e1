/*
 * Turns a decoded answer body into VpnServer values: entriesOf finds the list inside the body, and
 * vpnServersFromJson converts its entries one by one, so a single bad entry makes the whole call
 * throw.
 */
#include "app/models/vpn_server_list.h"

#include <string>

#include "app/models/type_error.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kListKeys[] = {"servers", "data", "results"};

// The list of entries in the body; null when the body holds none.
const Json* entriesOf(const Json& body) {
    if (body.is_array()) {
        return &body;
    }
    if (!body.is_object()) {
        return nullptr;
    }
    for (const char* key : kListKeys) {
        const auto it = body.find(key);
        // A null value moves on to the next key, while an empty list ends the search: with
        // "servers": [] a filled "data" is not looked at.
        if (it != body.end() && !it->is_null()) {
            if (!it->is_array()) {
                throw TypeError(std::string("server list under \"") + key +
                                "\" must be a list, not " + it->type_name());
            }
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<VpnServer> vpnServersFromJson(const Json& body) {
    std::vector<VpnServer> servers;
    const Json* entries = entriesOf(body);
    if (entries == nullptr) {
        return servers;
    }
    servers.reserve(entries->size());
    for (const Json& entry : *entries) {
        servers.push_back(VpnServer::fromJson(entry));
    }
    return servers;
}
