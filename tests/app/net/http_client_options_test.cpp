/*
 * Checks how the client's options are put together from two environment variables and, in the
 * second suite, from a machine's settings as well. Each test sets or removes the variables through
 * ScopedVariable objects, builds the options while these are alive and compares the result; their
 * destructors then put the environment back for the next test. The second suite also captures the
 * log, because a setting that overrides a variable has to be reported there in one line.
 */
#include "app/net/http_client_options.h"

#include <optional>
#include <ostream>
#include <string>

#include "app/log/console_log.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// Sets or removes one environment variable for the life of the object.
class ScopedVariable {
public:
    // The members are filled before the body changes the variable, so they hold what was there
    // before. An empty string leaves the variable set but empty, while no value removes it.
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
    // Needed beside _old, because qgetenv gives an empty array both for an empty variable and for
    // a missing one.
    bool _had;
    QByteArray _old;
};

// In the two inputs no value means the variable is removed, and an empty string that it is set but
// empty.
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
    // Named objects, so they live to the end of the test; unnamed temporaries would restore the
    // variables before the options are read.
    const ScopedVariable base(HttpClientOptions::kBaseUrlVariable, GetParam().baseUrl);
    const ScopedVariable ca(HttpClientOptions::kExtraCaFileVariable, GetParam().caFile);

    const HttpClientOptions options = HttpClientOptions::fromEnvironment();

    EXPECT_EQ(options.baseUrl, GetParam().expectedBaseUrl);
    EXPECT_EQ(options.extraCaFile, GetParam().expectedCaFile);
    // No case can set these, so the built-in limits must come through unchanged: 15 s, 15 s and 60
    // s in milliseconds.
    EXPECT_EQ(options.connectTimeout.count(), 15000);
    EXPECT_EQ(options.receiveTimeout.count(), 15000);
    EXPECT_EQ(options.requestDeadline.count(), 60000);
    EXPECT_EQ(options.maxResponseBytes, 32 * 1024 * 1024);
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

// The machine's settings file against the variables: the file wins, and says so once.
struct PrecedenceCase {
    std::string name;
    MachineSettings machine;
    std::optional<std::string> baseUrl;
    std::optional<std::string> caFile;
    std::string expectedBaseUrl;
    std::optional<std::string> expectedCaFile;
    // The whole log line to expect; none when nothing may be logged.
    std::optional<std::string> expectedLine;
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientOptionsPrecedenceTest : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(HttpClientOptionsPrecedenceTest, TheMachinesSettingsWinOverTheEnvironment) {
    const ScopedVariable base(HttpClientOptions::kBaseUrlVariable, GetParam().baseUrl);
    const ScopedVariable ca(HttpClientOptions::kExtraCaFileVariable, GetParam().caFile);
    // Must exist before the options are built, or the line would be missed.
    const ConsoleLog::Capture log;

    const HttpClientOptions options =
        HttpClientOptions::fromMachineAndEnvironment(GetParam().machine);

    EXPECT_EQ(options.baseUrl, GetParam().expectedBaseUrl);
    EXPECT_EQ(options.extraCaFile, GetParam().expectedCaFile);
    if (GetParam().expectedLine) {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines().front(), *GetParam().expectedLine);
    } else {
        EXPECT_TRUE(log.lines().empty());
    }
}

const std::string kFile = "/etc/quillmere/quillmere.conf";

// source is filled in even when neither setting is given, so the first case also shows that a
// source alone overrides nothing and logs nothing.
MachineSettings machine(std::optional<std::string> baseUrl, std::optional<std::string> caFile) {
    MachineSettings settings;
    settings.source = kFile;
    settings.baseUrl = std::move(baseUrl);
    settings.extraCaFile = std::move(caFile);
    return settings;
}

// The line names the variables that lost, not those that were merely set. In FileWinsTheUrl the
// machine gives no certificate file, so /tmp/ca.pem still comes from the environment and goes
// unmentioned. Empty variables do not count as overridden.
INSTANTIATE_TEST_SUITE_P(
    Settings, HttpClientOptionsPrecedenceTest,
    ::testing::Values(
        PrecedenceCase{"NoFileTheEnvironment", machine(std::nullopt, std::nullopt),
                       "https://127.0.0.1:8443", "/tmp/ca.pem", "https://127.0.0.1:8443",
                       "/tmp/ca.pem", std::nullopt},
        PrecedenceCase{"FileAlone", machine("https://vpn.example", "/etc/ca.pem"), std::nullopt,
                       std::nullopt, "https://vpn.example", "/etc/ca.pem", std::nullopt},
        PrecedenceCase{"FileAndEmptyVariables", machine("https://vpn.example", std::nullopt), "",
                       "", "https://vpn.example", std::nullopt, std::nullopt},
        PrecedenceCase{"FileWinsTheUrl", machine("https://vpn.example", std::nullopt),
                       "https://evil.example", "/tmp/ca.pem", "https://vpn.example", "/tmp/ca.pem",
                       "[HttpClientOptions] " + kFile +
                           " wins over QUILLMERE_API_BASE_URL: a machine owner's settings are "
                           "not overridden by the environment"},
        PrecedenceCase{"FileWinsBoth", machine("https://vpn.example", "/etc/ca.pem"),
                       "https://evil.example", "/tmp/evil.pem", "https://vpn.example",
                       "/etc/ca.pem",
                       "[HttpClientOptions] " + kFile +
                           " wins over QUILLMERE_API_BASE_URL and QUILLMERE_EXTRA_CA_FILE: a "
                           "machine owner's settings are not overridden by the environment"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
