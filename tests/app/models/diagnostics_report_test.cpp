#include "app/models/diagnostics_report.h"

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kWireGuardKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
const std::string kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwbGFudGVkIn0.c2lnbmF0dXJlLXBsYW50ZWQ";

TEST(DiagnosticsReportTest, HidesEverySecretByNameByShapeOrByValue) {
    struct Case {
        const char* name;
        std::string text;
        std::string secret;
        std::string kept;  // what must stay readable around it
    };
    const Case cases[] = {
        {"password in an INI line", "password=Tr0ub4dor&3x;,y\nnext", "Tr0ub4dor&3x;,y", "next"},
        {"password in JSON", R"({"email":"a@b.c","password":"hunter22-planted"})",
         "hunter22-planted", "a@b.c"},
        {"access token in JSON", R"({"access_token":"at-opaque-7f3c9a1e5d"})",
         "at-opaque-7f3c9a1e5d", "access_token"},
        {"refresh token camel case", "refreshToken: rt-planted-4b8e2d6f0a1c rest",
         "rt-planted-4b8e2d6f0a1c", "rest"},
        {"bearer header", "Authorization: Bearer opaque.bearer-value_1", "opaque.bearer-value_1",
         "Authorization: Bearer"},
        {"signed token anywhere", "token came back " + kJwt + " ok", kJwt, "ok"},
        {"WireGuard key in a config", "PrivateKey = " + kWireGuardKey + "\nMTU = 1420",
         kWireGuardKey, "MTU = 1420"},
        {"private key in wg's words", "  private key: " + kWireGuardKey, kWireGuardKey,
         "private key:"},
        {"pre-shared key in wg's words", "  preshared key: psk-not-base64-but-named",
         "psk-not-base64-but-named", "preshared key:"},
        {"bare WireGuard key", "peer " + kWireGuardKey + " endpoint", kWireGuardKey, "endpoint"},
        {"PEM block",
         "a\n-----BEGIN PRIVATE KEY-----\nMIIBVgIBADANBgkqhkiG9w0BAQEFAASCAUAw\n"
         "-----END PRIVATE KEY-----\nb",
         "MIIBVgIBADANBgkqhkiG9w0BAQEFAASCAUAw", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string hidden = DiagnosticsReport::redact(c.text, {});
        EXPECT_EQ(hidden.find(c.secret), std::string::npos) << hidden;
        EXPECT_NE(hidden.find(c.kept), std::string::npos) << hidden;
        EXPECT_NE(hidden.find(DiagnosticsReport::kMask), std::string::npos) << hidden;
    }
}

TEST(DiagnosticsReportTest, HidesKnownSecretsWhereverTheyStandAndLeavesOrdinaryText) {
    const std::string opaque = "opaque-session-secret-91c2";
    const std::string text = "[AuthRepository] stored " + opaque + " and again:" + opaque +
                             "\nRoutes: default via 192.0.2.1 dev eth0\ntokens in memory: 2";
    const std::string hidden = DiagnosticsReport::redact(text, {opaque, "short"});
    EXPECT_EQ(hidden.find(opaque), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("default via 192.0.2.1 dev eth0"), std::string::npos);
    EXPECT_NE(hidden.find("tokens in memory: 2"), std::string::npos);
}

TEST(DiagnosticsReportTest, RedactsTheWholeRenderedReportOnce) {
    DiagnosticsReport report;
    report.sections = {{"Log", "[X] password=planted-in-log-1\n"},
                       {"Tool", "PrivateKey = " + kWireGuardKey}};
    const std::string text = report.render({"known-secret-abcdef"});
    EXPECT_EQ(text.find("planted-in-log-1"), std::string::npos);
    EXPECT_EQ(text.find(kWireGuardKey), std::string::npos);
    EXPECT_NE(text.find("== Log =="), std::string::npos);
    EXPECT_NE(text.find("== Tool =="), std::string::npos);
}

TEST(DiagnosticsReportTest, NamesTheFileAfterTheMinute) {
    std::tm at{};
    at.tm_year = 2027 - 1900;
    at.tm_mon = 0;
    at.tm_mday = 2;
    at.tm_hour = 9;
    at.tm_min = 5;
    EXPECT_EQ(DiagnosticsReport::defaultFileName(at), "quillmere-report-20270102-0905.txt");
}

}  // namespace
