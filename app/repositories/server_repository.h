#pragma once

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/repositories/server_catalogue.h"

class HttpClient;

// The server catalogue of the backend, GET "/servers", read with the authenticated client.
class ServerRepository : public ServerCatalogue {
public:
    explicit ServerRepository(std::shared_ptr<HttpClient> client);

    // The servers in the backend's order. Throws HttpFailure, or TypeError for a list that is
    // not a list or an entry that is not a valid server; no partial list is returned.
    QCoro::Task<std::vector<VpnServer>> fetchServers() override;

private:
    std::shared_ptr<HttpClient> _client;
};
