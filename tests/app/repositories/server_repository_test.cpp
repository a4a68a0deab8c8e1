/*
 * Fetches the server list from a running development backend and checks how the JSON answers
 * become servers, defaults or exceptions. One signed-in client is shared by a whole suite, while
 * each test builds its own repository on it. A test either picks the layout in which the backend
 * sends its real catalogue or queues one canned answer for /servers, and then fetches. The last
 * group puts the VPN service on top of the same repository to check sorting and the recommended
 * server.
 */
#include "app/repositories/server_repository.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/models/type_error.h"
#include "app/net/http_failure.h"
#include "app/services/vpn_service.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/signed_in_client.h"
#include "tests/app/support/task_runner.h"

namespace {

using nlohmann::ordered_json;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// The ids of the seed catalogue, in the backend's order.
const std::vector<std::string> kSeedIds = {"de-fra-1", "de-ber-1", "nl-ams-1", "fr-par-1",
                                           "gb-lon-1", "se-sto-1", "ch-zrh-1", "us-nyc-1",
                                           "us-lax-1", "ca-tor-1", "jp-tyo-1", "sg-sin-1"};

// Keeps the order and any duplicates, so comparing the result checks the sequence as well as the
// contents.
std::vector<std::string> idsOf(const std::vector<VpnServer>& servers) {
    std::vector<std::string> ids;
    for (const auto& server : servers) {
        ids.push_back(server.id());
    }
    return ids;
}

class ServerRepositoryTest : public DevBackendTest {
protected:
    // The base set-up has to come first, because the ready check and the client both use the
    // backend. Derived fixtures share these static members; each suite fills them again after the
    // previous one has reset them.
    static void SetUpTestSuite() {
        DevBackendTest::SetUpTestSuite();
        ASSERT_TRUE(backend->ready()) << backend->problem();
        signedIn = std::make_unique<SignedInClient>(*backend);
        client = signedIn->client();
    }
    // Takes things down in the reverse order of set-up: the shared client pointer, the object it
    // came from, then the base class's part.
    static void TearDownTestSuite() {
        client.reset();
        signedIn.reset();
        DevBackendTest::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        // Puts the layout back before each test, since ServerShapeTest selects other ones on the
        // same backend.
        backend->control("/__control/servers-shape", {{"shape", "servers"}});
    }

    // The next GET /servers answers 200 with this body.
    static void answerServersWith(const ordered_json& body) {
        backend->queue(
            {{"path", "/servers"}, {"action", "status"}, {"status", 200}, {"body", body}});
    }

    std::vector<VpnServer> fetch() { return awaitTask(repository.fetchServers()); }

    static inline std::unique_ptr<SignedInClient> signedIn;
    static inline std::shared_ptr<HttpClient> client;
    // Copies the shared pointer when the fixture object is constructed. That works because gtest
    // runs SetUpTestSuite before it constructs the first fixture of the suite.
    ServerRepository repository{client};
};

TEST_F(ServerRepositoryTest, ReadsTheCatalogueInTheBackendsOrderWithTheBearerToken) {
    const auto servers = fetch();

    EXPECT_THAT(idsOf(servers), ElementsAreArray(kSeedIds));
    EXPECT_EQ(servers[0], VpnServer("de-fra-1", "Frankfurt #1", "Germany", 42));
    const auto requests = backend->requests();
    // back() needs at least one recorded request, so an empty record has to stop the test here.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["method"], "GET");
    EXPECT_EQ(requests.back()["path"], "/servers");
    // Only the start of the token is compared, so the test does not depend on the rest of its
    // value.
    EXPECT_TRUE(requests.back()["authorization"].get<std::string>().starts_with("access#"));
}

class ServerShapeTest : public ServerRepositoryTest,
                        public testing::WithParamInterface<const char*> {};

TEST_P(ServerShapeTest, EveryListShapeGivesTheSameServers) {
    // Replaces the layout chosen in SetUp, which has already run by the time the test body starts.
    backend->control("/__control/servers-shape", {{"shape", GetParam()}});
    EXPECT_THAT(idsOf(fetch()), ElementsAreArray(kSeedIds));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ServerShapeTest,
                         testing::Values("servers", "list", "data", "results"));

// The name becomes the suffix of the gtest test name, so it must be unique within the table and
// free of spaces and punctuation.
struct BodyCase {
    const char* name;
    ordered_json body;
    std::vector<VpnServer> expected;
};

class ServerBodyTest : public ServerRepositoryTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(ServerBodyTest, ChoosesTheListAndFillsDefaults) {
    answerServersWith(GetParam().body);
    EXPECT_EQ(fetch(), GetParam().expected);
}

// The loads run 5 then 1, so expecting a before b also proves that the repository does not sort.
// Neither entry has a country, which must come out as an empty string.
const ordered_json kTwo = ordered_json::array(
    {{{"id", "a"}, {"name", "A"}, {"load", 5}}, {{"id", "b"}, {"name", "B"}, {"load", 1}}});
const std::vector<VpnServer> kTwoServers = {VpnServer("a", "A", "", 5), VpnServer("b", "B", "", 1)};

// A null list counts as absent, so a null "servers" gives way to "data", while a filled "servers"
// wins over an empty "results" that stands before it. Text, a number or an object without a known
// list key gives an empty result. In the Defaults row 37.9 becomes 37 and -3.7 becomes -3, so
// loads are cut toward zero rather than rounded down. Ids and names of other types turn into text,
// such as 12 into "12", but a null name becomes "Unknown".
INSTANTIATE_TEST_SUITE_P(
    Bodies, ServerBodyTest,
    testing::Values(
        BodyCase{"BareList", kTwo, kTwoServers},
        BodyCase{"Servers", {{"servers", kTwo}}, kTwoServers},
        BodyCase{"Data", {{"data", kTwo}}, kTwoServers},
        BodyCase{"Results", {{"results", kTwo}}, kTwoServers},
        BodyCase{"NullServersFallsToData", {{"servers", nullptr}, {"data", kTwo}}, kTwoServers},
        BodyCase{"ServersBeforeResults",
                 {{"results", ordered_json::array()}, {"servers", kTwo}},
                 kTwoServers},
        BodyCase{"ObjectWithoutAList", {{"items", kTwo}}, {}},
        BodyCase{
            "AllThreeNull", {{"servers", nullptr}, {"data", nullptr}, {"results", nullptr}}, {}},
        BodyCase{"TextBody", "servers are resting", {}}, BodyCase{"NumberBody", 42, {}},
        BodyCase{"EmptyList", ordered_json::array(), {}},
        BodyCase{"Defaults",
                 ordered_json::array({ordered_json::object(),
                                      {{"id", 12}, {"name", nullptr}, {"country", "NL"}},
                                      {{"id", "r"}, {"name", "Real"}, {"load", 37.9}},
                                      {{"id", "n"}, {"name", "Neg"}, {"load", -3.7}},
                                      {{"id", true}, {"name", {1, 2}}, {"load", nullptr}},
                                      {{"id", "x"}, {"extra", "ignored"}, {"load", 100}}}),
                 {VpnServer("", "Unknown", "", 0), VpnServer("12", "Unknown", "NL", 0),
                  VpnServer("r", "Real", "", 37), VpnServer("n", "Neg", "", -3),
                  VpnServer("true", "[1, 2]", "", 0), VpnServer("x", "Unknown", "", 100)}}),
    [](const testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

TEST_F(ServerRepositoryTest, EmptyBodyGivesAnEmptyList) {
    // The queued answer has no body at all, unlike the EmptyList case above, which sends a JSON
    // list without entries.
    backend->queue({{"path", "/servers"}, {"action", "status"}, {"status", 200}});
    EXPECT_THAT(fetch(), IsEmpty());
}

struct TypeErrorCase {
    const char* name;
    ordered_json body;
};

class ServerTypeErrorTest : public ServerRepositoryTest,
                            public testing::WithParamInterface<TypeErrorCase> {};

// One bad entry is enough: in LoadIsText the first server is valid with load 1 and the second has
// "37", and the caller still gets the exception instead of a partial list.
TEST_P(ServerTypeErrorTest, FailsTheWholeFetch) {
    answerServersWith(GetParam().body);
    EXPECT_THROW(fetch(), TypeError);
}

// These rows mark the limit of the leniency shown above. A null load becomes 0, but a load that is
// text, a list or a bool is an error, even when the text looks like a number. Likewise a list key
// that is present with a value other than null must hold a list.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ServerTypeErrorTest,
    testing::Values(
        TypeErrorCase{"ServersIsAnObject", {{"servers", ordered_json::object()}}},
        TypeErrorCase{"DataIsText", {{"data", "list"}}},
        TypeErrorCase{"EntryIsANumber", ordered_json::array({{{"id", "a"}}, 7})},
        TypeErrorCase{"EntryIsAList", {{"servers", ordered_json::array({ordered_json::array()})}}},
        TypeErrorCase{"LoadIsText", ordered_json::array({{{"id", "a"}, {"load", 1}},
                                                         {{"id", "b"}, {"load", "37"}}})},
        TypeErrorCase{"LoadIsAList",
                      ordered_json::array({{{"id", "a"}, {"load", ordered_json::array({1})}}})},
        TypeErrorCase{"LoadIsABool", ordered_json::array({{{"id", "a"}, {"load", false}}})}),
    [](const testing::TestParamInfo<TypeErrorCase>& info) { return info.param.name; });

TEST_F(ServerRepositoryTest, ServerErrorIsAnHttpFailure) {
    backend->queue({{"path", "/servers"},
                    {"action", "status"},
                    {"status", 503},
                    {"body", {{"error", "maintenance"}}}});
    // A try block is used instead of EXPECT_THROW because the status inside the exception is
    // checked too. FAIL() returns from the test if nothing was thrown.
    try {
        fetch();
        FAIL() << "fetch succeeded";
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 503);
    }
}

TEST_F(ServerRepositoryTest, ExpiredTokenIsRefreshedAndTheCatalogueStillArrives) {
    // The queued refusal serves a single request, so the full catalogue can only come from a
    // second request made within the same fetch() call.
    backend->queue({{"path", "/servers"}, {"action", "unauthorized"}});
    EXPECT_THAT(idsOf(fetch()), ElementsAreArray(kSeedIds));
}

// The service on the real catalogue: sorted by load, ties resolved toward the
// later server.

class ServiceCatalogueTest : public ServerRepositoryTest {
protected:
    // Uses the suite's signed-in client through a repository of its own. The tests here only fetch
    // and recommend, so no tunnel is opened on the scripted channel.
    VpnService service{std::make_shared<ServerRepository>(client), nullptr,
                       std::make_shared<ScriptedTunnelChannel>()};
};

TEST_F(ServiceCatalogueTest, SeedCatalogueIsSortedAndTheLaterOfTwoLowestIsRecommended) {
    const auto sorted = awaitTask(service.fetchServers());

    ASSERT_EQ(sorted.size(), kSeedIds.size());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // Equal neighbours are allowed, because the catalogue contains ties.
        EXPECT_LE(sorted[i - 1].load(), sorted[i].load());
    }
    // Stockholm and Zurich share the lowest load, in that order in the backend's
    // list.
    EXPECT_EQ(sorted[0].id(), "se-sto-1");
    EXPECT_EQ(sorted[1].id(), "ch-zrh-1");
    // The recommendation is the second entry, not the first: among servers sharing the lowest
    // load, the last one in the list wins.
    EXPECT_EQ(VpnService::recommendBestServer(sorted)->id(), "ch-zrh-1");
}

TEST_F(ServiceCatalogueTest, TiesAfterSortingRecommendTheSecond) {
    answerServersWith({{"servers",
                        {{{"id", "w"}, {"load", 30}},
                         {{"id", "x"}, {"load", 10}},
                         {{"id", "y"}, {"load", 10}},
                         {{"id", "z"}, {"load", 50}}}}});

    // The loads arrive as 30, 10, 10, 50. Sorting moves x and y to the front without swapping
    // them, then w and z follow, and of the two with load 10 the later one, y, is recommended.
    const auto sorted = awaitTask(service.fetchServers());

    EXPECT_THAT(idsOf(sorted), ElementsAre("x", "y", "w", "z"));
    EXPECT_EQ(VpnService::recommendBestServer(sorted)->id(), "y");
}

TEST_F(ServiceCatalogueTest, TypeErrorReachesTheCaller) {
    answerServersWith({{"servers", {{{"id", "a"}, {"load", "37"}}}}});
    // The error arises while the list is parsed, and the service has to pass it on rather than
    // turn it into an empty list.
    EXPECT_THROW(awaitTask(service.fetchServers()), TypeError);
}

}  // namespace
