// The app's requests against the reference backend on loopback share one kept TLS connection;
// the backend's request list numbers the connections (one TLS handshake each).
#include "app/net/http_connection_pool.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/net/http_client.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/server_repository.h"
#include "app/repositories/session_repository.h"
#include "app/services/auth_service.h"
#include "tests/app/support/dev_backend.h"
#include "tests/app/support/task_runner.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

class ConnectionPoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureQtApplication();
        backend = std::make_unique<DevBackend>();
    }
    static void TearDownTestSuite() { backend.reset(); }
    void SetUp() override {
        ASSERT_TRUE(backend->ready()) << backend->problem();
        backend->reset();
    }

    // The connection number of each request since the last reset, in order.
    static std::vector<int> connections() {
        std::vector<int> numbers;
        for (const auto& entry : backend->requests()) {
            numbers.push_back(entry["connection"].get<int>());
        }
        return numbers;
    }

    // Any answer of the backend (a refused one included) shows the request was not cut off.
    template <typename Outcome>
    static bool answered(const Outcome& outcome) {
        const auto failure = failureAs<HttpFailure>(outcome);
        return outcome.succeeded() || (failure && failure->response());
    }

    static std::unique_ptr<DevBackend> backend;
};

std::unique_ptr<DevBackend> ConnectionPoolTest::backend;

TEST_F(ConnectionPoolTest, SignInServersConnectAndDisconnectTakeOneConnection) {
    AuthRepository repository(backend->options());
    AuthService service(repository);
    const AuthTokens tokens = awaitTask(service.login(DevBackend::kEmail, DevBackend::kPassword));
    auto client = service.createAuthenticatedClient(tokens);
    ServerRepository servers(client);
    SessionRepository sessions(client);

    const std::vector<VpnServer> list = awaitTask(servers.fetchServers());
    ASSERT_FALSE(list.empty());
    const VpnConfig config = awaitTask(sessions.connect(list.front().id()));
    ASSERT_TRUE(config.sessionId);
    awaitTask(sessions.disconnect(config.sessionId));

    std::vector<std::string> paths;
    for (const auto& entry : backend->requests()) {
        paths.push_back(entry["path"].get<std::string>());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/auth/login", "/servers", "/sessions/connect",
                                               "/sessions/disconnect"}));
    const std::vector<int> numbers = connections();
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), 1u)
        << ::testing::PrintToString(numbers);
}

// A drop asked for while a request runs waits for it: the slow request keeps its connection
// and is answered, a request that ends beside it does not set the drop off, and only after the
// last one the next request needs a new connection (a new TLS handshake).
TEST_F(ConnectionPoolTest, IdleConnectionsAreDroppedOnlyOnceNothingIsInFlight) {
    HttpClientOptions options = backend->options();
    options.receiveTimeout = 10s;
    auto client = HttpClient::create(options);
    ASSERT_TRUE(answered(runTask(client->get("/servers"), 30s)));
    backend->queue({{"path", "/servers"}, {"action", "delay"}, {"delay_ms", 1500}});

    auto slow = client->get("/servers");
    client->connectionPool()->dropIdleWhenQuiet();
    EXPECT_TRUE(client->connectionPool()->dropPending());
    const auto beside = runTask(client->post("/auth/login", json::object()), 30s);
    EXPECT_TRUE(answered(beside)) << AppError::textOf(beside.error);
    QCoreApplication::processEvents();
    EXPECT_TRUE(client->connectionPool()->dropPending());
    const auto delayed = runTask(std::move(slow), 30s);
    EXPECT_TRUE(answered(delayed)) << AppError::textOf(delayed.error);
    QCoreApplication::processEvents();
    EXPECT_FALSE(client->connectionPool()->dropPending());
    const auto after = runTask(client->get("/servers"), 30s);
    EXPECT_TRUE(answered(after)) << AppError::textOf(after.error);
    const auto again = runTask(client->get("/servers"), 30s);
    EXPECT_TRUE(answered(again)) << AppError::textOf(again.error);

    // first, slow, beside, after, again
    const std::vector<int> n = connections();
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[1], n[0]);  // the slow one took the kept connection
    EXPECT_NE(n[2], n[1]);  // the one beside it needed another
    EXPECT_NE(n[3], n[0]);  // after the drop: new
    EXPECT_NE(n[3], n[2]);
    EXPECT_EQ(n[4], n[3]);  // and kept again
}

// A backend that closes its connections makes a handshake each time; after a few the pool
// starts afresh once quiet (its TLS context keeps a session per handshake), so the connection
// kept from the last of them is closed too and the next request makes a new one.
TEST_F(ConnectionPoolTest, ManyHandshakesRenewThePoolOnceQuiet) {
    auto client = HttpClient::create(backend->options());
    const int handshakes = HttpConnectionPool::kHandshakesPerTlsContext;
    auto sent = std::make_shared<int>(0);
    // The backend closes the connection after these; the last handshake's is kept.
    client->addRequestInterceptor([sent, handshakes](HttpRequest& request) {
        if (++*sent < handshakes) {
            request.setHeader("Connection", "close");
        }
    });
    for (int i = 0; i < handshakes + 2; ++i) {
        ASSERT_TRUE(answered(runTask(client->get("/servers"), 30s)));
        QCoreApplication::processEvents();
    }

    const std::vector<int> n = connections();
    ASSERT_EQ(n.size(), static_cast<size_t>(handshakes + 2));
    EXPECT_EQ(std::set<int>(n.begin(), n.begin() + handshakes).size(),
              static_cast<size_t>(handshakes));
    EXPECT_NE(n[handshakes], n[handshakes - 1]);  // the pool started afresh
    EXPECT_EQ(n[handshakes + 1], n[handshakes]);  // and keeps its new connection
}

TEST_F(ConnectionPoolTest, SignOutDropsTheIdleConnections) {
    AuthRepository repository(backend->options());
    AuthService service(repository);
    for (int i = 0; i < 2; ++i) {
        awaitTask(service.login(DevBackend::kEmail, DevBackend::kPassword));
    }
    awaitTask(service.logout());
    QCoreApplication::processEvents();
    awaitTask(service.login(DevBackend::kEmail, DevBackend::kPassword));

    const std::vector<int> n = connections();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[1], n[0]);
    EXPECT_NE(n[2], n[0]);
}

}  // namespace
