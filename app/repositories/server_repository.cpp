#include "app/repositories/server_repository.h"

#include <string>
#include <utility>

#include "app/models/vpn_server_list.h"
#include "app/net/http_client.h"

namespace {

constexpr const char* kServersPath = "/servers";

}  // namespace

ServerRepository::ServerRepository(std::shared_ptr<HttpClient> client)
    : _client(std::move(client)) {}

QCoro::Task<std::vector<VpnServer>> ServerRepository::fetchServers() {
    // The client stays alive for the request even if this repository goes away meanwhile.
    const std::shared_ptr<HttpClient> client = _client;
    const HttpResponse response = co_await client->get(kServersPath);
    co_return vpnServersFromJson(response.data);
}
