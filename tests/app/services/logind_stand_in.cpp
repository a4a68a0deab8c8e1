// Stands in for logind on a private system bus: owns org.freedesktop.login1 (unless started
// with --impostor, then it only sends) and emits the manager's PrepareForSleep for each line
// "sleep" or "resume" on its standard input. Prints "ready" once on the bus and "sent" after
// each signal, when the bus has taken it.
#include <cstdio>
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const char* const kName = "org.freedesktop.login1";

void say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool impostor = application.arguments().contains(QStringLiteral("--impostor"));
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no system bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!impostor && !bus.registerService(QString::fromLatin1(kName))) {
        std::fprintf(stderr, "could not own %s: %s\n", kName,
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line != "sleep" && line != "resume") {
            continue;
        }
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << (line == "sleep");
        bus.send(signal);
        // A call after the signal returns only once the bus has handled what came before it.
        bus.interface()->isServiceRegistered(QString::fromLatin1(kName));
        say("sent");
    }
    return 0;
}
