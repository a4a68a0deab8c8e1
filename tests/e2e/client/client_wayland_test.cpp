// The whole client on a real Wayland compositor: weston's headless backend on a private
// runtime folder, with its protocol log and screenshooter (both need weston's --debug). The
// engine picks Qt's wayland plug-in by itself (no QT_QPA_PLATFORM, no X display), the app is
// scaled by 1.5, signs in at the reference backend and connects with the stand-in tools. What
// the compositor shows is compared with what the app painted.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include "quillmere_engine.h"
#include "tests/app/support/wait_until.h"
#include "tests/e2e/client/client_driver.h"
#include "tests/host/tunnel/support/scoped_env.h"

namespace {

using namespace std::chrono_literals;
using namespace client_driver;
using quillmere::tunnel::test_support::SetEnv;

constexpr const char* kSocket = "quillmere-test";
constexpr double kScale = 1.5;
constexpr int kLogicalWidth = 1280;
constexpr int kLogicalHeight = 720;

// The compositor lives for the whole process: Qt's wayland plug-in keeps its display
// connection as long as the application object, which is never destroyed.
class Compositor : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        runtime.setAutoRemove(false);
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        weston.setProcessEnvironment(environment);
        weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        weston.setStandardOutputFile(runtime.filePath(QStringLiteral("weston.log")));
        // No on-screen keyboard (a desktop with a real keyboard starts none), no panel.
        const QString config = runtime.filePath(QStringLiteral("weston.ini"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[input-method]\npath=\n[shell]\npanel-position=none\n");
        file.close();
        // Qt ends the process when its compositor goes, so the compositor outlives the test:
        // a watcher stops it, and removes the runtime folder, once this process has gone
        // (however it ended).
        const QString watcher = QStringLiteral(
            "test_pid=$1 folder=$2; shift 2\n"
            "weston \"$@\" & compositor=$!\n"
            "while kill -0 \"$test_pid\" 2>/dev/null; do sleep 0.2; done\n"
            "kill \"$compositor\"; wait \"$compositor\"; rm -rf -- \"$folder\"\n");
        weston.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), watcher, QStringLiteral("sh"), QString::number(::getpid()),
             runtime.path(), QStringLiteral("--backend=headless-backend.so"),
             QStringLiteral("--use-pixman"),
             QStringLiteral("--width=%1").arg(int(kLogicalWidth * kScale)),
             QStringLiteral("--height=%1").arg(int(kLogicalHeight * kScale)),
             QStringLiteral("--shell=desktop-shell.so"), QStringLiteral("--config=") + config,
             QStringLiteral("--idle-time=0"), QStringLiteral("--debug"),
             QStringLiteral("--socket=") + QLatin1StringView(kSocket)});
        ASSERT_TRUE(weston.waitForStarted());
        ASSERT_TRUE(waitUntil([this] { return QFile::exists(runtime.filePath(kSocket)); }))
            << "weston did not start (scripts/setup.sh installs it)";

        // Every request the compositor receives, as it receives them.
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1StringView(kSocket));
        protocol.setProcessEnvironment(environment);
        protocol.start(QStringLiteral("weston-debug"),
                       {QStringLiteral("-o"), protocolLog(), QStringLiteral("proto")});
        ASSERT_TRUE(protocol.waitForStarted());
        ASSERT_TRUE(waitUntil([this] { return QFile::exists(protocolLog()); }));

        SetEnv("XDG_RUNTIME_DIR", runtime.path().toStdString());
        SetEnv("WAYLAND_DISPLAY", kSocket);
        SetEnv("QT_QPA_PLATFORM", std::nullopt);
        SetEnv("DISPLAY", std::nullopt);
        SetEnv("QT_SCALE_FACTOR", "1.5");
        // The headless compositor has no seat, and Qt 6.4's text-input context dereferences
        // the missing keyboard on a synthetic key; the compose module (as on a desktop that
        // sets QT_IM_MODULE) needs none.
        SetEnv("QT_IM_MODULE", "compose");
        ASSERT_TRUE(QuillmereEnsureApplication());
    }

    QString protocolLog() const { return runtime.filePath(QStringLiteral("proto.log")); }

    // A screenshot through weston's own screenshooter protocol, as a PNG in the given folder.
    QString screenshot(const QString& folder) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QProcess shooter;
        shooter.setProcessEnvironment(protocol.processEnvironment());
        shooter.setWorkingDirectory(folder);
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        while (!shooter.waitForFinished(10)) {
            // The app keeps answering the compositor while it captures.
            QCoreApplication::processEvents();
        }
        const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")});
        return shots.isEmpty() ? QString() : QDir(folder).filePath(shots.first());
    }

    QTemporaryDir runtime;
    // Never stopped from here: destroying a QProcess kills its process.
    QProcess& weston = *new QProcess;
    QProcess& protocol = *new QProcess;
};

Compositor* const kCompositor =
    static_cast<Compositor*>(testing::AddGlobalTestEnvironment(new Compositor));

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

using ClientOnWaylandTest = ClientTest;

TEST_F(ClientOnWaylandTest, ConnectsScaledAndTheCompositorShowsWhatItPainted) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const auto client = openClient({kLogicalWidth, kLogicalHeight});
    ASSERT_NE(client, nullptr);
    // Over the shell's panel, so the compositor's screenshot is the window and nothing else.
    client->window.showFullScreen();
    QWidget* view = client->view;
    signIn(view, QString::fromLatin1(DevBackend::kEmail),
           QString::fromLatin1(DevBackend::kPassword));
    ASSERT_FALSE(HasFatalFailure());
    pickServer(view, QStringLiteral("Tokyo #1"));
    ASSERT_FALSE(HasFatalFailure());
    connectFromDashboard(view);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil(
        [&] {
            return visibleNamed(view, "InfoCard", "Download")->accessibleDescription() == "2.0 KB";
        },
        20s));

    // The app id the compositor was told matches the desktop entry.
    ASSERT_TRUE(waitUntil([] {
        return readAll(kCompositor->protocolLog())
            .contains(QStringLiteral(".set_app_id(\"quillmere\")"));
    }));
    // Drawn at 1.5 device pixels per logical one, not scaled up by the compositor afterwards.
    EXPECT_DOUBLE_EQ(client->window.windowHandle()->devicePixelRatio(), kScale);

    // Let the orb settle into its connected look before capturing.
    runEventLoopFor(2s);
    const QString shot = kCompositor->screenshot(QStringLiteral(QUILLMERE_WAYLAND_SCREENSHOTS));
    ASSERT_FALSE(shot.isEmpty());
    const QImage screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(int(kLogicalWidth * kScale), int(kLogicalHeight * kScale)));
    QFile::rename(shot, QDir(QStringLiteral(QUILLMERE_WAYLAND_SCREENSHOTS))
                            .filePath(QStringLiteral("wayland-dashboard.png")));
    // Still parts of the dashboard, in device pixels: the compositor's pixels are the app's.
    const QImage painted = client->window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), screen.size());
    for (const char* card : {"SELECTED SERVER", "YOUR VPN IP"}) {
        QWidget* widget = visibleNamed(view, "InfoCard", QString::fromLatin1(card));
        ASSERT_NE(widget, nullptr) << card;
        const QPoint centre = widget->mapTo(&client->window, widget->rect().center()) * kScale;
        EXPECT_EQ(QColor(screen.pixel(centre)), QColor(painted.pixel(centre))) << card;
    }

    click(widgetsOf(view, "ConnectionOrb").first());
    ASSERT_TRUE(waitUntil(
        [&] { return widgetsOf(view, "StatusPill").first()->accessibleName() == "DISCONNECTED"; },
        60s));
    EXPECT_TRUE(backend.openSessions().empty());
    client->controller.reset();
    client->tunnel.reset();
}

}  // namespace
