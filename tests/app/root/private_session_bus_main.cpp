// GoogleTest entry for the tray suites: every test process gets a session bus of its own (a
// private dbus-daemon), so a watcher on the desktop's bus never decides which tray Qt picks,
// and the bus is in place before the application object first asks for it.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QProcess>
#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QProcess bus;
    if (!GTEST_FLAG_GET(list_tests)) {
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted() || !bus.waitForReadyRead(10000)) {
            std::fprintf(stderr, "no private session bus: %s\n", qPrintable(bus.errorString()));
            return 1;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    bus.kill();
    bus.waitForFinished();
    return result;
}
