/*
 * Plants known secrets in the settings, the log, a tool's output and the tunnel helper's answer,
 * saves a diagnostics report and checks that none of the values survives while the text around
 * them does. The fixture writes the input files into a temporary folder, and makeService() points
 * a service at them, so its tests start from the same planted data. saveReport() gives a task that
 * awaitTask() drives to its result, where an empty optional means the report was saved. The last
 * tests call the service's static helpers directly and need no folder.
 */
#include "app/services/diagnostics_service.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "app/log/console_log.h"
#include "app/log/log_categories.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/task_runner.h"

namespace {

// One of each kind of secret, each planted in the log, the settings and a tool's output.
struct Planted {
    // Used only to label a failed check, so that the failure names the kind of secret.
    const char* kind;
    std::string value;
};
// The order matters: plantedLines() and the tests pick entries by index, 0 for the password, 1 and
// 2 for the tokens, 3 and 4 for the keys.
const std::vector<Planted> kSecrets = {
    {"password", "Tr0ub4dor&3-planted"},
    {"access token", "at-opaque-7f3c9a1e5d0b"},
    {"refresh token", "rt-planted-4b8e2d6f0a1c"},
    {"private key", "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="},
    {"pre-shared key", "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE="},
};

// Each secret as the place it is planted in would write it.
std::string plantedLines(const std::string& where) {
    // Four lines in four spellings: name=value, JSON with two tokens on one line, a spaced "=",
    // and a two-word name with a colon. The prefix shows which source a line of the report came
    // from.
    return where + " password=" + kSecrets[0].value + "\n" + where + " {\"access_token\":\"" +
           kSecrets[1].value + "\",\"refresh_token\":\"" + kSecrets[2].value + "\"}\n" + where +
           " PrivateKey = " + kSecrets[3].value + "\n" + where +
           "   preshared key: " + kSecrets[4].value + "\n";
}

// A file that cannot be opened gives an empty string, in which no secret would be found, so
// callers must also check for text that has to be there.
std::string readAll(const QString& path) {
    std::ifstream file(path.toStdString());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DiagnosticsServiceTest : public testing::Test {
protected:
    void SetUp() override {
        ensureQtApplication();
        ASSERT_TRUE(folder.isValid());
        // The planted lines begin with a comment mark, so the setting above them keeps its plain
        // form and can be looked for in the report.
        write("settings.ini", "[connection]\nkillSwitch=true\n" + plantedLines("; settings"));
        write("machine.conf", "api_base_url=https://vpn.example\n" + plantedLines("# machine"));
        // A tool of the test's own that prints the secrets, as a careless tool might.
        write("planted-tool", "#!/bin/sh\ncat <<'OUT'\n" + plantedLines("tool:") + "OUT\n");
        // write() leaves a plain file; without the execute bit the script could not be started as
        // a tool.
        QFile::setPermissions(folder.filePath(QStringLiteral("planted-tool")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    // Replaces what the file held. The stream is a temporary, so the text is flushed and the file
    // closed when the statement ends.
    void write(const char* name, const std::string& text) {
        std::ofstream(folder.filePath(QString::fromLatin1(name)).toStdString()) << text;
    }

    std::unique_ptr<DiagnosticsService> makeService() {
        auto service = std::make_unique<DiagnosticsService>(
            "v9.9.9", folder.filePath(QStringLiteral("settings.ini")),
            folder.filePath(QStringLiteral("machine.conf")));
        // The second argument is the folder to search, where only the first tool exists; the other
        // one brings out the "is not installed" text.
        service->setTools({{"Planted tool", QStringLiteral("planted-tool"), {}},
                           {"Missing tool", QStringLiteral("no-such-tool-here"), {}}},
                          {folder.path()});
        // The last field lists secrets known by value. Only the two tokens are in it, so the
        // password and the keys have to be recognised by the words around them.
        service->setLiveStateSource([] {
            return DiagnosticsService::LiveState{"State: connected\n",
                                                 "The tunnel was removed outside Quillmere",
                                                 {kSecrets[1].value, kSecrets[2].value}};
        });
        return service;
    }

    QTemporaryDir folder;
};

TEST_F(DiagnosticsServiceTest, NoPlantedSecretReachesTheReport) {
    const auto service = makeService();
    constexpr ConsoleLog::Prefixed log("PlantedLog");
    // Split into single lines because each log call makes one record with its own prefix.
    std::istringstream lines(plantedLines("log"));
    for (std::string line; std::getline(lines, line);) {
        log(line);
    }
    // The known values are hidden even where nothing names them.
    log("restored " + kSecrets[1].value + " / " + kSecrets[2].value);
    // Qt's log records (the sign-in classes' debug log) are part of the run's log too.
    logAuth("[AuthRepository] saveTokens(): access_token=" + kSecrets[1].value);

    const QString path = folder.filePath(QStringLiteral("report.txt"));
    // The helper's part, as a helper that forgot to hide its keys might answer.
    auto channel = std::make_shared<ScriptedTunnelChannel>();
    // The answer is a success, so the helper's text goes into the report as content and has to
    // pass through the same hiding.
    channel->script(
        "getTunnelDiagnostics",
        quillmere::engine::ChannelAnswer::of(quillmere::codec::MethodResponse::success(
            quillmere::codec::EncodableValue("Tunnel up: yes\n" + plantedLines("helper")))));
    service->setTunnelChannel(channel);
    // Stops the test on a failed save, since a report that was never written would hold no secrets
    // either.
    ASSERT_EQ(awaitTask(service->saveReport(path)), std::nullopt);
    const std::string report = readAll(path);

    for (const Planted& secret : kSecrets) {
        SCOPED_TRACE(secret.kind);
        EXPECT_EQ(report.find(secret.value), std::string::npos) << report;
    }
    // Everything else is there: the sections and what they hold around the secrets.
    for (const char* expected :
         {"Quillmere v9.9.9", "== Settings ==", "killSwitch=true",
          "== Machine settings in force ==", "api_base_url=https://vpn.example",
          "== Planted tool ==",
#ifndef _WIN32
          // The planted tool is a shell script.
          "tool: password=<hidden>", "tool:   preshared key: <hidden>",
#endif
          "no-such-tool-here is not installed", "State: connected",
          "Shown now: The tunnel was removed outside Quillmere",
          "[PlantedLog] log PrivateKey = <hidden>", "restored <hidden> / <hidden>",
          "== Tunnel helper ==", "Tunnel up: yes", "helper PrivateKey = <hidden>",
          "auth: [AuthRepository] saveTokens(): access_token=<hidden>"}) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
    }
}

TEST_F(DiagnosticsServiceTest, TheReportIsReadableByItsOwnerOnlyEvenOverAnOpenFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps no POSIX mode bits (and Wine derives them from its own)";
#endif
    const auto service = makeService();
    // The file exists beforehand with mode 0644. A mode given at creation has no effect on an
    // existing file, so ending at 0600 shows that saving sets the mode here too.
    const QString path = folder.filePath(QStringLiteral("existing.txt"));
    write("existing.txt", "old");
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0644), 0);
    ASSERT_EQ(awaitTask(service->saveReport(path)), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // rfind() with position 0 matches only at the very start, so the old content must be gone from
    // there.
    EXPECT_EQ(readAll(path).rfind("Quillmere diagnostics report", 0), 0u);
}

TEST_F(DiagnosticsServiceTest, AFileThatCannotBeWrittenSaysWhy) {
    const auto service = makeService();
    // The parent folder is missing, so opening fails even for a user whom file permissions do not
    // stop.
    const QString path = folder.filePath(QStringLiteral("no-such-folder/report.txt"));
    const std::optional<std::string> failure = awaitTask(service->saveReport(path));
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("could not be saved to " + path.toStdString()), std::string::npos)
        << *failure;
}

TEST(DiagnosticsServiceTunnelTest, SaysWhyTheHelperToldNothing) {
    using quillmere::codec::MethodResponse;
    using quillmere::engine::ChannelAnswer;
    // One row for each way a call can end without a text: an error, an unknown method, a success
    // with no value, and no handler.
    struct Case {
        ChannelAnswer answer;
        std::string text;
    };
    const Case cases[] = {
        {ChannelAnswer::of(
             MethodResponse::error("HELPER_UNAVAILABLE", "The tunnel helper stopped")),
         "(HELPER_UNAVAILABLE: The tunnel helper stopped)\n"},
        {ChannelAnswer::of(MethodResponse::notImplemented()),
         "(the tunnel controller does not report its state)\n"},
        {ChannelAnswer::of(MethodResponse::success()),
         "(the tunnel controller answered without a text)\n"},
        {ChannelAnswer::noHandler(), "(no tunnel controller in this host)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiagnosticsService::tunnelText(c.answer), c.text);
    }
}

TEST(DiagnosticsServiceErrorsTest, KeepsTheLastFailureLinesOfTheLog) {
    std::vector<std::string> log = {"[A] fine", "[B] Connect failed: boom", "[C] all good",
                                    "[D] HELPER error: gone"};
    // Both "failed" and "error" mark a line, next to words in capitals or not, and the kept lines
    // stay in log order.
    EXPECT_EQ(DiagnosticsService::errorLines(log),
              (std::vector<std::string>{"[B] Connect failed: boom", "[D] HELPER error: gone"}));
    // Five matching lines more than the limit, so the result must be cut back to exactly
    // kLastErrors.
    log.assign(DiagnosticsService::kLastErrors + 5, "[E] failed");
    EXPECT_EQ(DiagnosticsService::errorLines(log).size(), DiagnosticsService::kLastErrors);
}

}  // namespace
