/*
 * Drives the HTTP client against real local sockets and checks the outcome the caller gets as well
 * as the bytes that reached the server. A test sets up a server or an unreachable address, builds
 * options around it, creates a client and hands the request's task to runTask, which returns an
 * outcome holding either a response or an error; failureAs then narrows that error to an
 * HttpFailure. Where a rule has several inputs, a case struct feeds one parameterised test. The
 * server must exist before the options, because its port goes into the base URL. Time-out tests
 * depend on the order of their durations: the value under test is the shortest, and the competing
 * one is long enough to show if it were used instead.
 */
#include "app/net/http_client.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/app/support/canned_http_server.h"
#include "tests/app/support/closed_port.h"
#include "tests/app/support/dev_backend.h"
#include "tests/app/support/dropping_host.h"
#include "tests/app/support/kept_connection_server.h"
#include "tests/app/support/task_runner.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Sets the base URL and leaves the other options at their defaults, so a test that depends on a
// particular time-out or bound has to set it itself afterwards.
HttpClientOptions optionsFor(const std::string& baseUrl) {
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    return options;
}

std::string replacePort(std::string text, quint16 port) {
    const auto at = text.find("{port}");
    if (at != std::string::npos) {
        // 6 is the length of "{port}"; it has to change along with the placeholder searched for
        // above.
        text.replace(at, 6, std::to_string(port));
    }
    return text;
}

// Shared base of the fixtures here. The Qt application has to exist before a test body creates
// sockets, timers or a client, which is why it is ensured in SetUp, before each test.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApplication(); }
};

// One base URL and whether the client may use it. The URL may contain "{port}", which the test
// fills with the port of its running server.
struct BaseUrlCase {
    std::string baseUrl;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing case would be shown as raw bytes instead of its URL.
void PrintTo(const BaseUrlCase& c, std::ostream* out) {
    *out << c.baseUrl;
}

class HttpClientBaseUrlTest : public HttpClientTest,
                              public ::testing::WithParamInterface<BaseUrlCase> {};

// An accepted URL must lead to one real request. A refused one must end as a failure of the
// request itself, since creating the client succeeds either way, with a message that tells the
// user about https.
TEST_P(HttpClientBaseUrlTest, AcceptsHttpsAndLoopbackHttpOnly) {
    CannedHttpServer server;
    server.answerWith(CannedHttpServer::response(200, "application/json", R"({"ok":true})"));
    auto client = HttpClient::create(optionsFor(replacePort(GetParam().baseUrl, server.port())));

    const auto outcome = runTask(client->get("/servers"));

    if (GetParam().accepted) {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.value->data, json({{"ok", true}}));
        ASSERT_EQ(server.requests().size(), 1u);
        // Checks the request line and not just success: the rows whose base URL ends in one, two
        // or three slashes must still ask for "/servers" and not "//servers".
        EXPECT_TRUE(server.requests()[0].startsWith("GET /servers HTTP/1.1\r\n"))
            << server.requests()[0].toStdString();
    } else {
        const auto failure = failureAs<HttpFailure>(outcome);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), HttpFailureKind::unknown);
        EXPECT_NE(failure->message().find("https"), std::string::npos) << failure->message();
        // This counts most for the ftp row, whose host and port are those of the listening server:
        // an empty list there shows the URL was refused before anything was sent.
        EXPECT_TRUE(server.requests().empty());
    }
}

// The accepted rows differ in loopback spelling and trailing slashes. The refused ones cover plain
// http to another host, a scheme other than http and https, a host with no scheme, and an empty
// text.
INSTANTIATE_TEST_SUITE_P(Rules, HttpClientBaseUrlTest,
                         ::testing::Values(BaseUrlCase{"http://127.0.0.1:{port}", true},
                                           BaseUrlCase{"http://localhost:{port}", true},
                                           BaseUrlCase{"http://127.0.0.1:{port}/", true},
                                           BaseUrlCase{"http://127.0.0.1:{port}//", true},
                                           BaseUrlCase{"http://127.0.0.1:{port}///", true},
                                           BaseUrlCase{"http://192.0.2.1:{port}", false},
                                           BaseUrlCase{"http://example.com", false},
                                           BaseUrlCase{"ftp://127.0.0.1:{port}", false},
                                           BaseUrlCase{"api.quillmere.example", false},
                                           BaseUrlCase{"", false}));

// A loopback http base URL is a developer's own backend, named in the environment of their
// run; the machine's settings must name https, or any local user who binds the port first
// would receive every user's password.
TEST_F(HttpClientTest, PlainHttpComesFromTheEnvironmentOnlyNeverFromTheMachinesSettings) {
    CannedHttpServer server;
    server.answerWith(CannedHttpServer::response(200, "application/json", "{}"));
    const std::string url = server.baseUrl();
    // Guards the premise: if the test server ever moved to https, both passes below would be
    // allowed and the test would prove nothing.
    ASSERT_EQ(url.rfind("http://", 0), 0u);
    // The same URL is offered twice, so the source it came from is the only difference between the
    // passes.
    for (const bool fromMachine : {false, true}) {
        SCOPED_TRACE(fromMachine ? "machine" : "environment");
        MachineSettings machine;
        machine.source = "/etc/quillmere/quillmere.conf";
        if (fromMachine) {
            machine.baseUrl = url;
            // A value inherited from the shell that runs the tests could otherwise stand in for
            // the machine's setting and change what this pass measures.
            qunsetenv(HttpClientOptions::kBaseUrlVariable);
        } else {
            qputenv(HttpClientOptions::kBaseUrlVariable, QByteArray::fromStdString(url));
        }
        auto client = HttpClient::create(HttpClientOptions::fromMachineAndEnvironment(machine));
        const auto outcome = runTask(client->get("/servers"));
        // The environment belongs to the whole process, so the variable is removed before any
        // assertion can leave the test early and hand it on to later tests.
        qunsetenv(HttpClientOptions::kBaseUrlVariable);
        EXPECT_EQ(outcome.succeeded(), !fromMachine);
        if (fromMachine) {
            const auto failure = failureAs<HttpFailure>(outcome);
            ASSERT_TRUE(failure);
            EXPECT_NE(failure->message().find("must use https"), std::string::npos)
                << failure->message();
        }
    }
    // Two passes but one request: the environment's pass was sent, the machine's was stopped
    // before reaching the server.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A base URL, a path that begins with a slash, and the exact address the two must form.
struct UrlForCase {
    std::string baseUrl;
    std::string path;
    std::string expected;
};

void PrintTo(const UrlForCase& c, std::ostream* out) {
    *out << c.baseUrl << " + " << c.path;
}

class HttpClientUrlForTest : public HttpClientTest,
                             public ::testing::WithParamInterface<UrlForCase> {};

// Asks for the joined address without sending anything, so the host names in the cases need not
// exist.
TEST_P(HttpClientUrlForTest, JoinsWithExactlyOneSlash) {
    auto client = HttpClient::create(optionsFor(GetParam().baseUrl));

    EXPECT_EQ(client->urlFor(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Joins, HttpClientUrlForTest,
    ::testing::Values(UrlForCase{"https://api.example", "/servers", "https://api.example/servers"},
                      UrlForCase{"https://api.example/", "/servers", "https://api.example/servers"},
                      UrlForCase{"https://api.example//", "/servers",
                                 "https://api.example/servers"},
                      UrlForCase{"https://api.example/v1///", "/auth/login",
                                 "https://api.example/v1/auth/login"}));

// An answer's content type and raw body with the value the client must produce. The name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct DecodeCase {
    std::string name;
    QByteArray contentType;
    QByteArray body;
    json expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

// Past the size from which answers are parsed off the UI thread: a list of objects whose keys
// are out of order, and the same bytes broken at the end.
QByteArray largeJsonList() {
    // Builds [{"z":0,"a":"x"},{"z":1,"a":"x"},...] until it is at least 1024 bytes past the
    // threshold. The margin keeps the body above the threshold even after a case chops off the
    // last byte. "z" stands before "a" so that a parser which sorts keys would give a different
    // text.
    QByteArray body = "[";
    for (int i = 0; body.size() < HttpClient::kParseOffThreadFrom + 1024; ++i) {
        // The comma goes before each element except the first, which leaves no trailing comma to
        // make the list invalid.
        body += (i ? "," : "") + QByteArray(R"({"z":)") + QByteArray::number(i) + R"(,"a":"x"})";
    }
    return body + "]";
}

class HttpClientDecodeTest : public HttpClientTest,
                             public ::testing::WithParamInterface<DecodeCase> {};

// Text that cannot be decoded as JSON is still a success: the caller gets the body as a JSON
// string and has to check the type before reading fields from it.
TEST_P(HttpClientDecodeTest, DecodesJsonAndKeepsOtherTextAsText) {
    CannedHttpServer server;
    server.answerWith(CannedHttpServer::response(200, GetParam().contentType, GetParam().body));
    auto client = HttpClient::create(optionsFor(server.baseUrl()));

    const auto outcome = runTask(client->get("/servers"));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->data, GetParam().expected);
    EXPECT_EQ(outcome.value->data.dump(), GetParam().expected.dump());  // key order kept
    EXPECT_EQ(outcome.value->statusCode, 200);
}

// json::parse gives a structure, while json("...") gives a string holding those characters, so the
// two kinds of expected value must not be mixed up. The content type matters as well as the body:
// {"a":1} sent as text/plain stays a string, while 42 with no content type becomes a number. An
// empty body gives an empty string, not null. Both large cases repeat the small ones for the path
// that parses off the UI thread.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpClientDecodeTest,
    ::testing::Values(
        DecodeCase{"ObjectKeepsKeyOrder", "application/json", R"({"b":1,"a":{"z":2,"y":3}})",
                   json::parse(R"({"b":1,"a":{"z":2,"y":3}})")},
        DecodeCase{"ListWithCharset", "application/json; charset=utf-8", "[1,\"x\",null]",
                   json::parse("[1,\"x\",null]")},
        DecodeCase{"ProblemJson", "application/problem+json", R"({"detail":"x"})",
                   json({{"detail", "x"}})},
        DecodeCase{"NoContentTypeJson", "", "42", json(42)},
        DecodeCase{"PlainTextStaysText", "text/plain", R"({"a":1})", json(R"({"a":1})")},
        DecodeCase{"BrokenJsonStaysText", "application/json", "{not json", json("{not json")},
        DecodeCase{"EmptyBodyIsEmptyText", "application/json", "", json("")},
        DecodeCase{"HtmlStaysText", "text/html", "<h1>Bad gateway</h1>",
                   json("<h1>Bad gateway</h1>")},
        DecodeCase{"LargeListKeepsKeyOrder", "application/json", largeJsonList(),
                   json::parse(largeJsonList().toStdString())},
        DecodeCase{"LargeBrokenJsonStaysText", "application/json", largeJsonList().chopped(1),
                   json(largeJsonList().chopped(1).toStdString())}),
    [](const auto& info) { return info.param.name; });

// A status code and whether the caller should see it as a response or as a failure.
struct StatusCase {
    int status;
    bool succeeds;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.status;
}

class HttpClientStatusTest : public HttpClientTest,
                             public ::testing::WithParamInterface<StatusCase> {};

// A refused status still carries its answer: the failure must hold the status and the decoded
// body, because callers read details such as "detail" from there.
TEST_P(HttpClientStatusTest, OnlyTwoHundredsSucceed) {
    CannedHttpServer server;
    server.answerWith(
        CannedHttpServer::response(GetParam().status, "application/json", R"({"detail":"d"})"));
    auto client = HttpClient::create(optionsFor(server.baseUrl()));

    const auto outcome = runTask(client->post("/auth/login", json{{"email", "a@b.c"}}));

    if (GetParam().succeeds) {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.value->statusCode, GetParam().status);
        return;
    }
    const auto failure = failureAs<HttpFailure>(outcome);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::badResponse);
    // Stops the test here when there is no response, since the next lines dereference it.
    ASSERT_TRUE(failure->response());
    EXPECT_EQ(failure->response()->statusCode, GetParam().status);
    EXPECT_EQ(failure->response()->data, json({{"detail", "d"}}));
    EXPECT_EQ(failure->request().url(), server.baseUrl() + "/auth/login");
    // The exchange itself worked, so no transport error is attached; compare the refused
    // connection further down, which does have a cause.
    EXPECT_FALSE(failure->cause());
}

// 299 and 300 mark the upper edge of success. The 300 answer is treated as a failure like the 4xx
// and 5xx ones.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientStatusTest,
                         ::testing::Values(StatusCase{200, true}, StatusCase{201, true},
                                           StatusCase{299, true}, StatusCase{300, false},
                                           StatusCase{400, false}, StatusCase{401, false},
                                           StatusCase{403, false}, StatusCase{404, false},
                                           StatusCase{422, false}, StatusCase{500, false},
                                           StatusCase{503, false}));

TEST_F(HttpClientTest, SendsJsonBodyWithJsonContentTypeAndNoBodyForGet) {
    CannedHttpServer server;
    server.answerWith(CannedHttpServer::response(200, "application/json", "{}"));
    auto client = HttpClient::create(optionsFor(server.baseUrl()));

    // The non-ASCII letter tests the encoding, and the two keys test that the body goes out in the
    // order they were written.
    ASSERT_TRUE(runTask(client->post("/auth/login", json{{"email", "é@x"}, {"n", 1}})).succeeded());
    ASSERT_TRUE(runTask(client->get("/servers")).succeeded());

    ASSERT_EQ(server.requests().size(), 2u);
    const QByteArray& post = server.requests()[0];
    EXPECT_TRUE(post.startsWith("POST /auth/login HTTP/1.1\r\n")) << post.toStdString();
    // Header names are case-insensitive in HTTP, so the request is lowered before the search.
    EXPECT_TRUE(post.toLower().contains("content-type: application/json\r\n"));
    EXPECT_TRUE(post.endsWith("\r\n\r\n{\"email\":\"\xc3\xa9@x\",\"n\":1}"));
    const QByteArray& get = server.requests()[1];
    EXPECT_TRUE(get.startsWith("GET /servers HTTP/1.1\r\n")) << get.toStdString();
    EXPECT_FALSE(get.toLower().contains("content-type"));
    // No interceptor was added here, so an authorization header could only have come from the
    // client itself.
    EXPECT_FALSE(get.toLower().contains("authorization"));
}

// The second interceptor spells the header name in lower case on purpose. Its value must replace
// the first one's and not be sent beside it, so setHeader has to match names without regard to
// case.
TEST_F(HttpClientTest, RequestInterceptorsRunInOrderAndReplaceHeaders) {
    CannedHttpServer server;
    server.answerWith(CannedHttpServer::response(200, "application/json", "{}"));
    auto client = HttpClient::create(optionsFor(server.baseUrl()));
    std::string seenUrl;
    client->addRequestInterceptor([&](HttpRequest& request) {
        // The address is already joined with the base URL when interceptors run, so one of them
        // may decide by the full URL.
        seenUrl = request.url();
        request.setHeader("Authorization", "Bearer first");
    });
    client->addRequestInterceptor(
        [](HttpRequest& request) { request.setHeader("authorization", "Bearer second"); });

    ASSERT_TRUE(runTask(client->get("/servers")).succeeded());

    EXPECT_EQ(seenUrl, server.baseUrl() + "/servers");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].contains("Bearer second"));
    EXPECT_FALSE(server.requests()[0].contains("Bearer first"));
}

// Returning nullopt passes the failure to the next interceptor, and returning a response turns the
// failed request into a success. If none of them supplies a response, the caller gets the original
// failure.
TEST_F(HttpClientTest, ErrorInterceptorCanCompleteTheRequestOrPassTheFailureOn) {
    CannedHttpServer server;
    server.answerWith(CannedHttpServer::response(418, "text/plain", "teapot"));
    auto client = HttpClient::create(optionsFor(server.baseUrl()));
    std::vector<std::string> seen;
    // These interceptors are coroutines that take their arguments by reference and read their
    // captures through the lambda object. Neither body awaits anything, so the references are
    // still valid while they run.
    client->addErrorInterceptor(
        [&](HttpClient&, const HttpFailure& failure,
            const HttpRequest& request) -> QCoro::Task<std::optional<HttpResponse>> {
            seen.push_back("first " + request.path() + " " +
                           std::to_string(failure.statusCode().value_or(0)));
            co_return std::nullopt;
        });
    client->addErrorInterceptor(
        [&](HttpClient&, const HttpFailure&,
            const HttpRequest& request) -> QCoro::Task<std::optional<HttpResponse>> {
            seen.push_back("second " + request.path());
            if (request.path() == "/rescued") {
                // This response is made up locally; the caller must receive its 200 and data in
                // place of the server's 418.
                co_return HttpResponse{200, json{{"rescued", true}}, request.url()};
            }
            co_return std::nullopt;
        });

    const auto rescued = runTask(client->get("/rescued"));
    const auto failed = runTask(client->get("/failed"));

    ASSERT_TRUE(rescued.succeeded());
    EXPECT_EQ(rescued.value->data, json({{"rescued", true}}));
    const auto failure = failureAs<HttpFailure>(failed);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 418);
    EXPECT_EQ(failure->response()->data, json("teapot"));
    // The log pins the order: for both requests the first interceptor runs, then the second, and
    // the second is reached only because the first returned nullopt.
    EXPECT_EQ(seen, (std::vector<std::string>{"first /rescued 418", "second /rescued",
                                              "first /failed 418", "second /failed"}));
}

TEST_F(HttpClientTest, ConnectionRefusedIsConnectionErrorWithUrlAndCause) {
    // Nothing listens on this port, so the system refuses the attempt at once and no time-out is
    // involved.
    const std::string baseUrl = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
    auto client = HttpClient::create(optionsFor(baseUrl));

    const auto failure = failureAs<HttpFailure>(runTask(client->post("/auth/login", json{})));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::connectionError);
    EXPECT_EQ(failure->request().url(), baseUrl + "/auth/login");
    // Has to hold before the next line dereferences the optional text.
    ASSERT_TRUE(failure->cause());
    EXPECT_NE(failure->cause()->find("refused"), std::string::npos) << *failure->cause();
    // No server answered, so callers must not expect a response on this kind of failure.
    EXPECT_FALSE(failure->response());
}

// A receive time-out and how the failure message must word it.
struct ReceiveTimeoutCase {
    std::chrono::milliseconds timeout;
    std::string shownAs;
};

void PrintTo(const ReceiveTimeoutCase& c, std::ostream* out) {
    *out << c.timeout.count() << " ms";
}

class HttpClientReceiveTimeoutTest : public HttpClientTest,
                                     public ::testing::WithParamInterface<ReceiveTimeoutCase> {};

// The message gives whole seconds in seconds and anything else in milliseconds. 1s is stored as
// 1000 ms in the case and must still read "1 s", while 1500 ms must not be cut down to "1 s".
TEST_P(HttpClientReceiveTimeoutTest, SilentServerGivesReceiveTimeoutInTheRightUnits) {
    CannedHttpServer server;
    // The server accepts the connection and reads the request but sends nothing, so the wait is
    // for an answer and not for a connection.
    server.stayQuiet();
    HttpClientOptions options = optionsFor(server.baseUrl());
    options.receiveTimeout = GetParam().timeout;
    auto client = HttpClient::create(options);

    const auto failure = failureAs<HttpFailure>(runTask(client->post("/auth/login", json{})));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout);
    EXPECT_EQ(failure->message(), "No answer arrived within " + GetParam().shownAs +
                                      " after the connection was made; the request was aborted.");
    EXPECT_EQ(server.requests().size(), 1u);  // the connection was made and the request sent
    EXPECT_EQ(failure->request().url(), server.baseUrl() + "/auth/login");
}

INSTANTIATE_TEST_SUITE_P(Units, HttpClientReceiveTimeoutTest,
                         ::testing::Values(ReceiveTimeoutCase{300ms, "300 ms"},
                                           ReceiveTimeoutCase{1500ms, "1500 ms"},
                                           ReceiveTimeoutCase{1s, "1 s"}));

// The receive time-out restarts with every piece of data, so only the deadline bounds a
// server that keeps a request alive with a byte now and then.
struct TrickleCase {
    // Used as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int bodyBytes;  // one every 100 ms
    std::chrono::milliseconds receiveTimeout;
    std::chrono::milliseconds deadline;
    std::optional<std::string> failure;  // the message; none when the answer arrives
};

void PrintTo(const TrickleCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientTrickleTest : public HttpClientTest,
                              public ::testing::WithParamInterface<TrickleCase> {};

// Shows the two limits apart: the gaps between pieces of data are held to the receive time-out,
// the whole request to the deadline.
TEST_P(HttpClientTrickleTest, DataRestartsTheReceiveTimeOutButNotTheDeadline) {
    const TrickleCase& c = GetParam();
    const QByteArray body(c.bodyBytes, 'a');
    CannedHttpServer server;
    // The head announces the full length, so the client knows the answer is incomplete until the
    // last byte and cannot finish early.
    server.trickle("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n",
                   body, 100ms);
    HttpClientOptions options = optionsFor(server.baseUrl());
    // Well above the other limits in play, so that a connect time-out cannot be what ends the
    // failing case.
    options.connectTimeout = 20s;
    options.receiveTimeout = c.receiveTimeout;
    options.requestDeadline = c.deadline;
    auto client = HttpClient::create(options);

    const auto outcome = runTask(client->get("/servers"), 30s);

    if (!c.failure) {
        ASSERT_TRUE(outcome.succeeded()) << AppError::textOf(outcome.error);
        EXPECT_EQ(outcome.value->data, json(body.toStdString()));
        return;
    }
    const auto failure = failureAs<HttpFailure>(outcome);
    ASSERT_TRUE(failure);
    // A missed deadline has the same kind as a receive time-out, so only the message tells the two
    // apart.
    EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout);
    EXPECT_EQ(failure->message(), *c.failure);
}

// 15 bytes at 100 ms take about 1.5 s, over twice the 700 ms receive time-out, yet no gap comes
// near it, so the answer arrives. 100 bytes would take about 10 s; the gaps stay far below 5 s, so
// what ends that request is the 1500 ms deadline.
INSTANTIATE_TEST_SUITE_P(
    Trickles, HttpClientTrickleTest,
    ::testing::Values(TrickleCase{"SteadyBodyOutlastsTheReceiveTimeOut", 15, 700ms, 60s,
                                  std::nullopt},
                      TrickleCase{"TrickleBeyondTheDeadlineIsEnded", 100, 5s, 1500ms,
                                  "The answer was not complete within 1500 ms of the request; "
                                  "the request was aborted."}),
    [](const auto& info) { return std::string(info.param.name); });

// Once connected, a server that never answers is a receive time-out, with or without TLS and
// whether or not the request has a body. The connect time-out is set far beyond the guard, so a
// swapped or ignored value, or a receive timer that never starts, shows as a hung request.
// Not covered: a bodiless request over plain HTTP (loopback only), where Qt reports nothing
// between connecting and the answer; it ends at the connect time-out.
struct SilentServerCase {
    // A name for the test, whether to use the TLS backend, and whether to send a POST with a body
    // or a GET without one.
    const char* name;
    bool tls;
    bool withBody;
};

void PrintTo(const SilentServerCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientSilentServerTest : public HttpClientTest,
                                   public ::testing::WithParamInterface<SilentServerCase> {};

TEST_P(HttpClientSilentServerTest, ConfiguredReceiveTimeOutIsTheOneUsed) {
    const SilentServerCase& c = GetParam();
    const std::string path = c.withBody ? "/auth/login" : "/servers";
    CannedHttpServer plain;
    plain.stayQuiet();
    // Declared outside the branch so that the backend lives until the request has ended.
    std::unique_ptr<DevBackend> backend;
    HttpClientOptions options = optionsFor(plain.baseUrl());
    if (c.tls) {
        backend = std::make_unique<DevBackend>();
        ASSERT_TRUE(backend->ready()) << backend->problem();
        // A delay of 60 s outlasts the 20 s guard, so no answer can arrive while the test is
        // waiting.
        backend->queue({{"path", path}, {"action", "delay"}, {"delay_ms", 60000}});
        // This replaces the options as a whole, which is why the time-outs are set after the
        // branch; set earlier, they would be lost in the TLS cases.
        options = backend->options();
    }
    // 300 ms must end the request. If the 120 s connect time-out were applied in its place, the 20
    // s guard would run out first.
    options.receiveTimeout = 300ms;
    options.connectTimeout = 120s;
    auto client = HttpClient::create(options);

    const auto outcome =
        c.withBody ? runTask(client->post(path, json{}), 20s) : runTask(client->get(path), 20s);

    const auto failure = failureAs<HttpFailure>(outcome);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout) << failure->text();
}

INSTANTIATE_TEST_SUITE_P(MethodsAndSchemes, HttpClientSilentServerTest,
                         ::testing::Values(SilentServerCase{"PlainPost", false, true},
                                           SilentServerCase{"TlsPost", true, true},
                                           SilentServerCase{"TlsGet", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once TLS is up the connect time-out is over: an answer that comes after it, but within the
// receive time-out, is an answer, on a new connection and on one kept from the request before.
struct SlowAnswerCase {
    // A name for the test and whether the request is a POST with a body or a GET.
    const char* name;
    bool withBody;
};

void PrintTo(const SlowAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientSlowAnswerTest : public HttpClientTest,
                                 public ::testing::WithParamInterface<SlowAnswerCase> {};

TEST_P(HttpClientSlowAnswerTest, AnswerAfterTheConnectTimeOutIsTaken) {
    const std::string path = GetParam().withBody ? "/auth/login" : "/servers";
    DevBackend backend;
    ASSERT_TRUE(backend.ready()) << backend.problem();
    // The 1500 ms delay lies between the 500 ms connect time-out and the 20 s receive time-out, so
    // an answer proves the former no longer applied. Two times covers both attempts below.
    backend.queue({{"path", path}, {"action", "delay"}, {"delay_ms", 1500}, {"times", 2}});
    HttpClientOptions options = backend.options();
    options.connectTimeout = 500ms;
    options.receiveTimeout = 20s;
    auto client = HttpClient::create(options);
    // Makes a new task for each call, while the client stays the same and can keep its connection
    // for the second attempt.
    const auto request = [&] {
        return GetParam().withBody ? runTask(client->post(path, json{}), 30s)
                                   : runTask(client->get(path), 30s);
    };

    for (const char* attempt : {"first", "second"}) {
        const auto outcome = request();
        const auto failure = failureAs<HttpFailure>(outcome);
        // Any answer from the backend (a refused sign-in included) shows the wait was allowed.
        EXPECT_TRUE(outcome.succeeded() || (failure && failure->response()))
            << attempt << ": " << AppError::textOf(outcome.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, HttpClientSlowAnswerTest,
                         ::testing::Values(SlowAnswerCase{"TlsGet", false},
                                           SlowAnswerCase{"TlsPost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reverse of the silent server: here the connect time-out is the short one. If the two values
// were swapped, the request would wait 120 s and run into the 20 s guard.
TEST_F(HttpClientTest, ConfiguredConnectTimeOutIsTheOneUsed) {
    DroppingHost host;
    ASSERT_TRUE(host.ready()) << host.problem();
    // An https address, since plain http to a host that is not loopback would be refused before
    // any connection attempt.
    HttpClientOptions options = optionsFor("https://" + host.address());
    options.connectTimeout = 500ms;
    options.receiveTimeout = 120s;
    auto client = HttpClient::create(options);

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers"), 20s));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::connectionTimeout);
    EXPECT_EQ(failure->message(),
              "No connection could be made within 500 ms; the request was aborted.");
}

// A server that does not speak TLS on an https address: the connection failed, it is not an
// unknown fault.
TEST_F(HttpClientTest, FailedTlsHandshakeIsAConnectionError) {
    QTcpServer server;
    // Port 0 lets the system pick a free one, which is read back below for the URL.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The handler runs while runTask turns the event loop, so the server needs no thread of its
    // own.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        // The socket is a child of the server and is destroyed with it, so nothing here has to
        // delete it.
        QTcpSocket* socket = server.nextPendingConnection();
        // Plain text arrives where the client expects the server's part of the handshake.
        // disconnectFromHost waits until these bytes are written, so they are not lost by the
        // close that follows.
        socket->write("HTTP/1.1 400 Not TLS\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    });
    HttpClientOptions options =
        optionsFor("https://127.0.0.1:" + std::to_string(server.serverPort()));
    options.connectTimeout = 10s;
    auto client = HttpClient::create(options);

    const auto failure = failureAs<HttpFailure>(runTask(client->post("/auth/login", json{})));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::connectionError) << failure->text();
}

// A certificate the client does not trust fails the request before anything is sent.
TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
    DevBackend backend;
    ASSERT_TRUE(backend.ready()) << backend.problem();
    // Uses the backend's address alone, not backend.options() as the other TLS tests do, so the
    // client has not been told to accept its certificate.
    auto client = HttpClient::create(optionsFor(backend.baseUrl()));

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::badCertificate) << failure->text();
}

// A redirect to another origin would carry the bearer token there: it is not followed.
TEST_F(HttpClientTest, RedirectToAnotherOriginIsNotFollowed) {
    // The second server differs from the first in its port alone, which already makes it another
    // origin.
    CannedHttpServer elsewhere;
    elsewhere.answerWith(CannedHttpServer::response(200, "application/json", R"({"a":1})"));
    CannedHttpServer server;
    server.answerWith(
        "HTTP/1.1 302 Found\r\nLocation: " + QByteArray::fromStdString(elsewhere.baseUrl()) +
        "/servers\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto client = HttpClient::create(optionsFor(server.baseUrl()));
    client->addRequestInterceptor(
        [](HttpRequest& request) { request.setHeader("Authorization", "Bearer secret"); });

    const auto outcome = runTask(client->get("/servers"));

    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(server.requests().size(), 1u);
    // This is the point of the test: the other server saw no request, so the header set above
    // never reached it.
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Leaves the receive time-out at its default and checks that the failure names the full address of
// the request that could not connect.
TEST_F(HttpClientTest, HostThatDropsConnectionAttemptsGivesConnectionTimeout) {
    DroppingHost host;
    ASSERT_TRUE(host.ready()) << host.problem();
    HttpClientOptions options = optionsFor("https://" + host.address());
    options.connectTimeout = 500ms;
    auto client = HttpClient::create(options);

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::connectionTimeout);
    EXPECT_EQ(failure->request().url(), "https://" + host.address() + "/servers");
}

// A cancelled request must end with its own kind, so that callers can tell it from a time-out or a
// broken connection.
TEST_F(HttpClientTest, CancelAllEndsRequestsInFlightAsCancelled) {
    CannedHttpServer server;
    server.stayQuiet();
    auto client = HttpClient::create(optionsFor(server.baseUrl()));
    // Runs once the event loop turns, that is inside the runTask call below, since the test itself
    // is blocked there.
    QTimer::singleShot(0, [&] {
        // Cancel only once the request is on its way.
        auto* poll = new QTimer;
        // The pointer is captured by value because it is a local of the outer handler, which has
        // returned by the time the timer fires. The server and the client belong to the test and
        // outlive the wait.
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (!server.requests().empty()) {
                client->cancelAll();
                // The timer is in the middle of delivering its own signal here, so it must not be
                // deleted directly.
                poll->deleteLater();
            }
        });
        poll->start(10);
    });

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::cancelled);
}

// How the answer marks its end, how far its size is from the bound, and whether it should get
// through.
struct SizeCase {
    std::string name;
    bool withLength;
    qint64 extraBytes;  // beyond the bound (negative: below)
    bool succeeds;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientSizeTest : public HttpClientTest, public ::testing::WithParamInterface<SizeCase> {};

// The bound must hold when the size is announced up front and also when it shows only as the data
// arrives.
TEST_P(HttpClientSizeTest, AnswersAboveTheBoundFailClearly) {
    constexpr qint64 kBound = 64 * 1024;
    CannedHttpServer server;
    const QByteArray body(kBound + GetParam().extraBytes, 'a');
    if (GetParam().withLength) {
        server.answerWith(CannedHttpServer::response(200, "text/plain", body));
    } else {
        // Without a Content-Length the body ends when the connection closes, so the client has to
        // count the bytes it receives.
        server.answerWith(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body);
    }
    HttpClientOptions options = optionsFor(server.baseUrl());
    options.maxResponseBytes = kBound;
    auto client = HttpClient::create(options);

    const auto outcome = runTask(client->get("/servers"));

    if (GetParam().succeeds) {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.value->data.get<std::string>().size(), static_cast<size_t>(body.size()));
        return;
    }
    const auto failure = failureAs<HttpFailure>(outcome);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::unknown);
    EXPECT_EQ(failure->message(),
              "The answer is larger than 65536 bytes; the request was aborted.");
}

// The bound itself is allowed: 65536 bytes pass and 65537 fail, with or without a length. The last
// row streams 1 MiB more than the bound, far beyond the edge.
INSTANTIATE_TEST_SUITE_P(Bounds, HttpClientSizeTest,
                         ::testing::Values(SizeCase{"LengthAtBound", true, 0, true},
                                           SizeCase{"LengthAboveBound", true, 1, false},
                                           SizeCase{"StreamAtBound", false, 0, true},
                                           SizeCase{"StreamAboveBound", false, 1, false},
                                           SizeCase{"StreamFarAboveBound", false, 1 << 20, false}),
                         [](const auto& info) { return info.param.name; });

// The parameter is the number of spaces put between the brackets, which sets the size of the
// answer.
class HttpClientDeepTest : public HttpClientTest, public ::testing::WithParamInterface<int> {};

// Also for an answer parsed off the UI thread: the failure comes back as it is.
TEST_P(HttpClientDeepTest, DeeplyNestedJsonFailsInsteadOfBeingWalked) {
    CannedHttpServer server;
    // Spaces between brackets are legal in JSON, so they raise the size without changing the depth
    // of 500. With 0 the body is 1000 bytes; with the other parameter it is 1000 bytes past the
    // size at which parsing leaves the UI thread.
    const QByteArray deep =
        QByteArray(500, '[') + QByteArray(GetParam(), ' ') + QByteArray(500, ']');
    server.answerWith(CannedHttpServer::response(200, "application/json", deep));
    auto client = HttpClient::create(optionsFor(server.baseUrl()));

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    // Unlike broken JSON, which comes back as text, nesting that is too deep fails the request
    // although the status was 200.
    EXPECT_EQ(failure->kind(), HttpFailureKind::unknown);
    EXPECT_NE(failure->message().find("nests deeper than"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HttpClientDeepTest,
                         ::testing::Values(0, HttpClient::kParseOffThreadFrom));

// A caller may let go of the client as soon as it holds the task; the request in progress has to
// keep the client alive until it is done, and no longer.
TEST_F(HttpClientTest, RequestCompletesAfterTheCallerDroppedTheClient) {
    CannedHttpServer server;
    server.answerWith(CannedHttpServer::response(200, "application/json", R"({"a":1})"));
    auto client = HttpClient::create(optionsFor(server.baseUrl()));
    auto task = client->get("/servers");
    // Watches the client without owning it, so after the reset below the test itself no longer
    // keeps it alive.
    std::weak_ptr<HttpClient> weak = client;
    client.reset();

    const auto outcome = runTask(std::move(task));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->data, json({{"a", 1}}));
    // Released once the event that completed the request has been handled.
    EXPECT_FALSE(weak.expired());
    // Deferred deletes wait for an event loop to handle them, and none is running at this point,
    // so they are delivered by hand before the last check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(weak.expired());
}

// A kept connection serves the next request; once it is gone or has gone silent, what a
// request meets depends on whether it may be sent twice. The connect time-out is far beyond the
// guard: a request written to a kept connection is bounded by the receive time-out.
struct KeptConnectionCase {
    // A name for the test, the request to send, what happens to the kept connection beforehand,
    // and the connections on which the server must see that request, numbered from 1.
    const char* name;
    const char* method;
    bool markedIdempotent;
    bool serverCloses;  // else the kept connection goes silent
    bool answered;
    std::vector<int> connectionsSeen;  // of the second request's attempts
};

void PrintTo(const KeptConnectionCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientKeptConnectionTest : public HttpClientTest,
                                     public ::testing::WithParamInterface<KeptConnectionCase> {};

// A repeat could carry out an action twice, so a request that may already have been read is sent
// again only if it is a GET or marked idempotent.
TEST_P(HttpClientKeptConnectionTest, DeadKeptConnectionIsSentAgainOnlyWhenIdempotent) {
    const KeptConnectionCase& c = GetParam();
    KeptConnectionServer server;
    HttpClientOptions options = optionsFor(server.baseUrl());
    options.connectTimeout = 120s;
    options.receiveTimeout = 500ms;
    auto client = HttpClient::create(options);
    // The first request opens connection 1 and the second shows that it is kept; without that, the
    // cases below would not be about a kept connection.
    ASSERT_TRUE(runTask(client->get("/servers")).succeeded());
    ASSERT_TRUE(runTask(client->get("/servers")).succeeded());
    if (c.serverCloses) {
        server.closeKeptConnections();
    } else {
        server.silenceKeptConnections();
    }
    // Built by hand and passed to send, because the idempotent mark has to be set on the request
    // before it goes out. A GET carries no body.
    HttpRequest request(
        c.method, "/sessions/disconnect",
        std::string(c.method) == "GET" ? std::nullopt : std::optional<json>(json::object()));
    if (c.markedIdempotent) {
        request.setIdempotent(true);
    }

    const auto outcome = runTask(client->send(std::move(request)), 20s);

    // Two requests from the warm-up plus one for each expected attempt. A missing or additional
    // attempt fails here, before the list is read by index.
    ASSERT_EQ(server.requests().size(), 2 + c.connectionsSeen.size());
    EXPECT_EQ(server.requests()[0].connection, 1);
    EXPECT_EQ(server.requests()[1].connection, 1);  // kept
    std::vector<int> seen;
    for (size_t i = 2; i < server.requests().size(); ++i) {
        seen.push_back(server.requests()[i].connection);
    }
    EXPECT_EQ(seen, c.connectionsSeen);
    if (c.answered) {
        ASSERT_TRUE(outcome.succeeded()) << AppError::textOf(outcome.error);
        // The answer names the connection that served it, which must be that of the last attempt.
        EXPECT_EQ(outcome.value->data["connection"], c.connectionsSeen.back());
        return;
    }
    const auto failure = failureAs<HttpFailure>(outcome);
    ASSERT_TRUE(failure);
    // The unmarked POST ends here: it was written to the silent connection, no answer came within
    // 500 ms, and it was not tried again.
    EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout) << failure->text();
}

// {2} means the closed connection 1 never carried the request, so even an unmarked POST can go out
// on a new one. {1, 2} means it was written to the silent connection 1, timed out there and was
// repeated on 2. {1} is the POST that had to stop after the first attempt.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientKeptConnectionTest,
    ::testing::Values(
        KeptConnectionCase{"ClosedGetGoesOnANewConnection", "GET", false, true, true, {2}},
        KeptConnectionCase{"ClosedPostGoesOnANewConnection", "POST", false, true, true, {2}},
        KeptConnectionCase{
            "SilentGetIsSentAgainOnANewConnection", "GET", false, false, true, {1, 2}},
        KeptConnectionCase{"SilentPostIsNotSentAgain", "POST", false, false, false, {1}},
        KeptConnectionCase{"SilentIdempotentPostIsSentAgain", "POST", true, false, true, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The base URL is plain http, so the file would not even be needed here, yet the request must
// fail: a wrong setting is reported by name and not passed over. Creating the client still
// succeeds, and the error comes with the request.
TEST_F(HttpClientTest, UnreadableExtraCaFileFailsEveryRequestWithoutSendingIt) {
    CannedHttpServer server;
    HttpClientOptions options = optionsFor(server.baseUrl());
    options.extraCaFile = "/nonexistent/quillmere-ca.pem";
    auto client = HttpClient::create(options);

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::unknown);
    EXPECT_NE(failure->message().find("QUILLMERE_EXTRA_CA_FILE"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
