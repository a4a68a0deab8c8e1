// The sleep watcher against a D-Bus daemon of the test's own, started as a system bus with a
// configuration of its own, and a logind stand-in on it (the real logind cannot sleep here).
#include "app/services/logind_sleep_watcher.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/providers/vpn_provider.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using quillmere::codec::EncodableMap;
using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;
using testing::ElementsAre;

// A bus that lets anyone own any name: the stand-in takes logind's, an impostor tries to
// speak for it without.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

class PrivateSystemBus {
public:
    bool start(QString& failure) {
        if (!_folder.isValid()) {
            failure = QStringLiteral("no temporary folder");
            return false;
        }
        const QString config = _folder.filePath(QStringLiteral("system.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QString::fromLatin1(kBusConfig).arg(_folder.path()).toUtf8()) < 0) {
            failure = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        file.close();
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted() || !_daemon.waitForReadyRead(10000)) {
            failure = QStringLiteral("dbus-daemon did not start: ") + _daemon.errorString() +
                      QString::fromUtf8(_daemon.readAllStandardError());
            return false;
        }
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", _daemon.readLine().trimmed());
        return true;
    }

    ~PrivateSystemBus() {
        _daemon.kill();
        _daemon.waitForFinished();
    }

private:
    QTemporaryDir _folder;
    QProcess _daemon;
};

// The stand-in process, driven line by line.
class LogindStandIn {
public:
    explicit LogindStandIn(bool impostor) {
        QStringList arguments;
        if (impostor) {
            arguments << QStringLiteral("--impostor");
        }
        _process.start(QStringLiteral(QUILLMERE_LOGIND_STAND_IN), arguments);
    }

    ~LogindStandIn() {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    bool ready() { return awaitWord("ready"); }

    // Sends "sleep" or "resume" and waits until the bus has taken the signal.
    bool emitSignal(const char* what) {
        _process.write(QByteArray(what) + "\n");
        return awaitWord("sent");
    }

private:
    bool awaitWord(const char* word) {
        while (!_process.canReadLine()) {
            if (!_process.waitForReadyRead(10000)) {
                ADD_FAILURE() << "the stand-in said nothing: "
                              << _process.readAllStandardError().toStdString();
                return false;
            }
        }
        return _process.readLine().trimmed() == word;
    }

    QProcess _process;
};

class LogindSleepWatcherTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        bus = std::make_unique<PrivateSystemBus>();
        QString failure;
        busStarted = bus->start(failure);
        busFailure = failure.toStdString();
        ensureQtApplication();
    }

    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override { ASSERT_TRUE(busStarted) << busFailure; }

    void record(SleepWatcher& watcher) {
        QObject::connect(&watcher, &SleepWatcher::aboutToSleep,
                         [this] { seen.push_back("sleep"); });
        QObject::connect(&watcher, &SleepWatcher::resumed, [this] { seen.push_back("resume"); });
    }

    static inline std::unique_ptr<PrivateSystemBus> bus;
    static inline bool busStarted = false;
    static inline std::string busFailure;
    std::vector<std::string> seen;
};

// logind runs before the client does, as on a real machine: a watcher made while the name's
// owner is just appearing may miss signals (Qt's owner lookup can answer after the owner's
// arrival and undo it).
TEST_F(LogindSleepWatcherTest, FollowsSleepAndResumeFromLogind) {
    LogindStandIn logind(false);
    ASSERT_TRUE(logind.ready());
    LogindSleepWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    record(watcher);
    ASSERT_TRUE(logind.emitSignal("sleep"));
    ASSERT_TRUE(logind.emitSignal("resume"));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_THAT(seen, ElementsAre("sleep", "resume"));
}

// Any client of the system bus can send a signal named PrepareForSleep; only logind's counts.
TEST_F(LogindSleepWatcherTest, ASignalFromAnotherSenderIsIgnored) {
    LogindStandIn logind(false);
    ASSERT_TRUE(logind.ready());
    LogindSleepWatcher watcher;
    record(watcher);
    {
        LogindStandIn impostor(true);
        ASSERT_TRUE(impostor.ready());
        ASSERT_TRUE(impostor.emitSignal("sleep"));
        ASSERT_TRUE(impostor.emitSignal("resume"));
    }
    // The bus has handled the impostor's signals before this one.
    ASSERT_TRUE(logind.emitSignal("resume"));
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_THAT(seen, ElementsAre("resume"));
}

// The whole way: logind's signals reach the provider, which looks at its tunnel.
TEST_F(LogindSleepWatcherTest, TheProviderChecksItsTunnelAfterLogindsResume) {
    auto catalogue = std::make_shared<FakeServerCatalogue>();
    auto sessions = std::make_shared<FakeSessionBackend>();
    sessions->answer = {{"session_id", "sess-1"},
                        {"private_key", "priv"},
                        {"public_key", "pub"},
                        {"endpoint", "198.51.100.1:51820"}};
    auto channel = std::make_shared<ScriptedTunnelChannel>();
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 VpnProvider::Clock::now().time_since_epoch())
                                 .count();
    channel->script(
        "getTunnelStats",
        ChannelAnswer::of(MethodResponse::success(EncodableMap{{"bytesUp", std::int64_t{1}},
                                                               {"bytesDown", std::int64_t{2}},
                                                               {"latestHandshake", now}})));
    VpnProvider provider(std::make_shared<VpnService>(catalogue, sessions, channel),
                         VpnProvider::PollingIntervals{1h, 1h, 10ms});
    LogindStandIn logind(false);
    ASSERT_TRUE(logind.ready());
    LogindSleepWatcher watcher;
    provider.watchSleep(watcher);
    provider.selectServer(VpnServer("nl", "Amsterdam", "Netherlands", 10));
    awaitTask(provider.connect());
    ASSERT_EQ(provider.connectionState(), VpnConnectionState::connected);

    ASSERT_TRUE(logind.emitSignal("sleep"));
    ASSERT_TRUE(logind.emitSignal("resume"));
    ASSERT_TRUE(waitUntil([&] { return provider.resumeReport().has_value(); }));
    EXPECT_EQ(provider.resumeReport(), "Back from sleep: the tunnel is up");
}

}  // namespace
