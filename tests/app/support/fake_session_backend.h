#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/async/sleep_for.h"
#include "app/repositories/server_catalogue.h"
#include "app/repositories/session_backend.h"

// Canned backends for the service and state tests; the real repositories are tested against
// the reference backend on their own.
class FakeServerCatalogue : public ServerCatalogue {
public:
    std::vector<VpnServer> servers;
    std::exception_ptr failure;
    int fetches = 0;

    QCoro::Task<std::vector<VpnServer>> fetchServers() override {
        ++fetches;
        co_await sleepFor(std::chrono::milliseconds(0));
        if (failure) {
            std::rethrow_exception(failure);
        }
        // A copy: the promise would move from the member and empty the catalogue.
        std::vector<VpnServer> copy = servers;
        co_return copy;
    }
};

class FakeSessionBackend : public SessionBackend {
public:
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    std::exception_ptr connectFailure;
    std::exception_ptr disconnectFailure;
    std::vector<std::string> connectedServers;
    std::vector<std::optional<std::string>> disconnectedSessions;

    QCoro::Task<VpnConfig> connect(std::string serverId) override {
        connectedServers.push_back(serverId);
        co_await sleepFor(std::chrono::milliseconds(0));
        if (connectFailure) {
            std::rethrow_exception(connectFailure);
        }
        co_return VpnConfig::fromJson(answer);
    }

    QCoro::Task<void> disconnect(std::optional<std::string> sessionId) override {
        disconnectedSessions.push_back(sessionId);
        co_await sleepFor(std::chrono::milliseconds(0));
        if (disconnectFailure) {
            std::rethrow_exception(disconnectFailure);
        }
    }
};
