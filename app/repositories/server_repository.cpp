#include "app/repositories/server_repository.h"

#include <string>
#include <utility>

#include "app/models/type_error.h"
#include "app/net/http_client.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kServersPath = "/servers";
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

ServerRepository::ServerRepository(std::shared_ptr<HttpClient> client)
    : _client(std::move(client)) {}

QCoro::Task<std::vector<VpnServer>> ServerRepository::fetchServers() {
    // The client stays alive for the request even if this repository goes away meanwhile.
    const std::shared_ptr<HttpClient> client = _client;
    const HttpResponse response = co_await client->get(kServersPath);
    co_return _serversFrom(response.data);
}

std::vector<VpnServer> ServerRepository::_serversFrom(const Json& body) {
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
