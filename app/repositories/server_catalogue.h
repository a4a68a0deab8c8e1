#pragma once

#include <vector>

#include <QCoro/QCoroTask>

#include "app/models/vpn_server.h"

// Where VpnService gets the server list from: ServerRepository in the app, a fake in tests.
class ServerCatalogue {
public:
    virtual ~ServerCatalogue() = default;

    // The servers in the backend's order; throws the request's failure or a TypeError.
    virtual QCoro::Task<std::vector<VpnServer>> fetchServers() = 0;
};
