// HTTPS through Qt's schannel backend under Wine, against the reference backend that the
// wrapper script starts on loopback (it is a Linux program): the extra CA file makes our CA
// trusted, and no CA, another CA or a host name the certificate does not name are refused.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/net/http_client.h"
#include "tests/app/support/task_runner.h"

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

struct TrustCase {
    const char* name;
    std::string baseUrl;
    std::optional<std::string> caFile;
    HttpFailureKind expected;
};

TEST(SchannelTrustTest, OurCaIsTrustedAndEverythingElseRefused) {
    const std::string backend = variable("QUILLMERE_WINE_TLS_BACKEND");
    const std::string otherHost = variable("QUILLMERE_WINE_TLS_OTHER_HOST");
    const std::string ca = variable("QUILLMERE_WINE_TLS_CA");
    const std::string otherCa = variable("QUILLMERE_WINE_TLS_OTHER_CA");
    ASSERT_FALSE(backend.empty() || otherHost.empty() || ca.empty() || otherCa.empty())
        << "run through schannel_trust_test.sh, which starts the reference backend";

    // Without a token the backend answers 401: an answer at all means TLS was accepted.
    const TrustCase cases[] = {
        {"our CA", backend, ca, HttpFailureKind::badResponse},
        {"no extra CA", backend, std::nullopt, HttpFailureKind::badCertificate},
        {"another CA", backend, otherCa, HttpFailureKind::badCertificate},
        {"a host the certificate does not name", otherHost, ca, HttpFailureKind::badCertificate},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClientOptions options;
        options.baseUrl = c.baseUrl;
        options.extraCaFile = c.caFile;
        auto client = HttpClient::create(options);

        const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.expected) << failure->what();
    }
}

}  // namespace
