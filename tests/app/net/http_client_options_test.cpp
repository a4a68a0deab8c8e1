#include "app/net/http_client_options.h"

#include <optional>
#include <ostream>
#include <string>

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// Sets or removes one environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : _name(name), _had(qEnvironmentVariableIsSet(name)), _old(qgetenv(name)) {
        if (value) {
            qputenv(name, QByteArray::fromStdString(*value));
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (_had) {
            qputenv(_name, _old);
        } else {
            qunsetenv(_name);
        }
    }

private:
    const char* _name;
    bool _had;
    QByteArray _old;
};

struct EnvironmentCase {
    std::string name;
    std::optional<std::string> baseUrl;
    std::optional<std::string> caFile;
    std::string expectedBaseUrl;
    std::optional<std::string> expectedCaFile;
};

void PrintTo(const EnvironmentCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientOptionsTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(HttpClientOptionsTest, ReadsTheSettingsFromTheEnvironment) {
    const ScopedVariable base(HttpClientOptions::kBaseUrlVariable, GetParam().baseUrl);
    const ScopedVariable ca(HttpClientOptions::kExtraCaFileVariable, GetParam().caFile);

    const HttpClientOptions options = HttpClientOptions::fromEnvironment();

    EXPECT_EQ(options.baseUrl, GetParam().expectedBaseUrl);
    EXPECT_EQ(options.extraCaFile, GetParam().expectedCaFile);
    EXPECT_EQ(options.connectTimeout.count(), 15000);
    EXPECT_EQ(options.receiveTimeout.count(), 15000);
    EXPECT_EQ(options.requestDeadline.count(), 60000);
    EXPECT_EQ(options.maxResponseBytes, 4 * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HttpClientOptionsTest,
    ::testing::Values(EnvironmentCase{"Defaults", std::nullopt, std::nullopt,
                                      "https://api.quillmere.example", std::nullopt},
                      EnvironmentCase{"EmptyMeansDefault", "", "", "https://api.quillmere.example",
                                      std::nullopt},
                      EnvironmentCase{"Given", "https://127.0.0.1:8443", "/tmp/ca.pem",
                                      "https://127.0.0.1:8443", "/tmp/ca.pem"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
