#include "app/repositories/server_repository.h"

#include <string>
#include <utility>

#include "app/async/off_thread.h"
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
    HttpResponse response = co_await client->get(kServersPath);
    // A catalogue of tens of thousands of servers takes tens of milliseconds to read; off the
    // UI thread, handed back as one list.
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto read = offThread([body = std::move(response.data)] { return vpnServersFromJson(body); });
    co_return co_await std::move(read);
}
