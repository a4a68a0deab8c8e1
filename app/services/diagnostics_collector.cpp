/*
 * Gathers the sections of a diagnostics report and writes finished text to disk. collect sets the
 * order of the sections and awaits run for one tool after another, while fileText supplies the
 * settings files. A missing tool, a timeout or an unreadable file becomes a line in parentheses,
 * so a failure fills its section instead of ending the report. The sections carry text as
 * gathered; hiding known secrets is left to the report's render step.
 */
#include "app/services/diagnostics_collector.h"

#include <chrono>
#include <memory>

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtGlobal>

namespace {

// Passed to ip and wg as the interface to show, so it has to match the name the tunnel interface
// is created with.
constexpr const char* kTunnelName = "Quillmere";
constexpr const char* kKillSwitchFamily = "inet";
constexpr const char* kKillSwitchTable = "quillmere";
constexpr const char* kResolvConf = "/etc/resolv.conf";

// Ends every line with a newline, the last one too: "a" and "b" give "a\nb\n", and an empty list
// gives empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string systemText() {
    std::string text = "OS: " + QSysInfo::prettyProductName().toStdString() + "\n";
    text += "Kernel: " + QSysInfo::kernelType().toStdString() + " " +
            QSysInfo::kernelVersion().toStdString() + "\n";
    text += "CPU: " + QSysInfo::currentCpuArchitecture().toStdString() + "\n";
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION"}) {
        // qgetenv returns an empty array for an unset variable and for one set to nothing, so both
        // read "(not set)".
        const QByteArray value = qgetenv(name);
        text +=
            std::string(name) + ": " + (value.isEmpty() ? "(not set)" : value.toStdString()) + "\n";
    }
    return text;
}

}  // namespace

QStringList DiagnosticsCollector::systemToolFolders() {
    if (QSysInfo::kernelType() == QLatin1StringView("winnt")) {
        // The fallback paths apply only when the variable is not set.
        const QString system = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
        return {system + QStringLiteral("\\System32"),
                qEnvironmentVariable("ProgramFiles", QStringLiteral("C:\\Program Files")) +
                    QStringLiteral("\\WireGuard")};
    }
    return {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
            QStringLiteral("/bin")};
}

std::vector<DiagnosticsCollector::Command> DiagnosticsCollector::commands(
    const QString& kernelType) {
    // The kernel type is a parameter, so either list can be had on any system. Everything but
    // "winnt" gets the list below.
    if (kernelType == QLatin1StringView("winnt")) {
        return {
            {"Interfaces and DNS", QStringLiteral("ipconfig"), {QStringLiteral("/all")}},
            {"Routes", QStringLiteral("route"), {QStringLiteral("print")}},
            {"WireGuard", QStringLiteral("wg"), {QStringLiteral("show"), kTunnelName}},
        };
    }
    // The route commands name "table all" because ip otherwise prints only the main table, and
    // policy rules can send traffic through others.
    const QString ip = QStringLiteral("ip");
    return {
        {"Tunnel interface", ip, {"-details", "link", "show", kTunnelName}},
        {"WireGuard (wg show, no keys)", QStringLiteral("wg"), {"show", kTunnelName}},
        {"Addresses", ip, {"address", "show"}},
        {"IPv4 routes", ip, {"-4", "route", "show", "table", "all"}},
        {"IPv6 routes", ip, {"-6", "route", "show", "table", "all"}},
        {"IPv4 rules", ip, {"-4", "rule", "show"}},
        {"IPv6 rules", ip, {"-6", "rule", "show"}},
        {"DNS in use (resolvectl)", QStringLiteral("resolvectl"), {"status"}},
        {"Kill switch table",
         QStringLiteral("nft"),
         {"list", "table", kKillSwitchFamily, kKillSwitchTable}},
    };
}

QCoro::Task<std::string> DiagnosticsCollector::run(Command command, QStringList folders) {
    // Only the given folders are searched, but an empty list would make findExecutable fall back
    // to PATH, so callers must pass at least one.
    const QString program = QStandardPaths::findExecutable(command.program, folders);
    if (program.isEmpty()) {
        co_return "(" + command.program.toStdString() + " is not installed)\n";
    }
    auto process = std::make_unique<QProcess>();
    // Error output is merged in, so a tool that is refused shows its own message in the section.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The user's own environment (Windows' tools need theirs), with the search path fixed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool's own PATH is the system list even when the caller passed other folders for finding
    // the tool.
    environment.insert(QStringLiteral("PATH"), systemToolFolders().join(QDir::listSeparator()));
    // Keeps the tools' messages untranslated whatever the user's language.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // wg prints no private or pre-shared key with this set.
    environment.insert(QStringLiteral("WG_HIDE_KEYS"), QStringLiteral("always"));
    process->setProcessEnvironment(environment);
    // The process's states are awaited as signals: QCoro's process awaiter needs its compiled
    // library, which the Windows build does not have.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kToolMilliseconds);
    process->start(program, command.arguments, QIODevice::ReadOnly);
    bool inTime = true;
    // The state changes more than once, to Starting, Running and back to NotRunning, so each
    // wake-up checks again and waits only for what is left. If starting took 200 ms of the 5000,
    // the next wait is at most 4800 ms. A failed start also ends in NotRunning and leaves the
    // loop.
    while (inTime && process->state() != QProcess::NotRunning) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Tested before waiting, so qCoro is never handed a zero or negative timeout.
        if (left <= std::chrono::milliseconds(0)) {
            inTime = false;
            break;
        }
        auto changed = qCoro(process.get(), &QProcess::stateChanged, left);
        // The awaited optional is empty when the time ran out before the signal came.
        inTime = (co_await std::move(changed)).has_value();
    }
    if (!inTime) {
        process->kill();
        // kill only asks for the end; this waits for it before the QProcess is destroyed on
        // return. Output read so far is dropped.
        process->waitForFinished();
        co_return "(" + program.toStdString() + " did not finish in time)\n";
    }
    if (process->error() == QProcess::FailedToStart) {
        co_return "(" + program.toStdString() + " could not be started)\n";
    }
    std::string text = process->readAll().toStdString();
    // A failing tool keeps its output, with the code added below it: a refused command shows its
    // message and then "(exit code 1)".
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        text += "(exit code " + std::to_string(process->exitCode()) + ")\n";
    }
    co_return text;
}

// Text that was read starts with the path and a colon on a line of its own, which tells it apart
// from the notes in parentheses.
std::string DiagnosticsCollector::fileText(const QString& path) {
    if (path.isEmpty()) {
        return "(none)\n";
    }
    QFile file(path);
    if (!file.exists()) {
        return "(no file at " + path.toStdString() + ")\n";
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return "(" + path.toStdString() + " cannot be read: " + file.errorString().toStdString() +
               ")\n";
    }
    return path.toStdString() + ":\n" + file.readAll().toStdString();
}

QCoro::Task<DiagnosticsReport> DiagnosticsCollector::collect(Inputs inputs) {
    DiagnosticsReport report;
    report.sections.push_back({"Version", "Quillmere " + inputs.version + "\nQt: " + qVersion() +
                                              "\nBuilt: " + __DATE__ + "\n"});
    report.sections.push_back({"System", systemText()});
    report.sections.push_back({"Settings", fileText(inputs.settingsFile)});
    report.sections.push_back({"Machine settings in force", fileText(inputs.machineSettingsFile)});
    report.sections.push_back({"Connection", inputs.connection});
    report.sections.push_back({"Tunnel helper", inputs.tunnelHelper.empty()
                                                    ? std::string("(not asked)\n")
                                                    : inputs.tunnelHelper});
    // The tools run in sequence, each with its own limit. If all nine of the Linux list ran into
    // the 5000 ms, this loop would take about 45 seconds.
    for (Command& command : inputs.commands) {
        // Copied out first, because the command is moved into run on the next line.
        std::string title = command.title;
        std::string output = co_await run(std::move(command), inputs.toolFolders);
        report.sections.push_back({std::move(title), std::move(output)});
    }
    if (QSysInfo::kernelType() != QLatin1StringView("winnt")) {
        report.sections.push_back({"DNS in use (resolv.conf)", fileText(kResolvConf)});
    }
    report.sections.push_back(
        {"Last errors", inputs.lastErrors.empty() ? "(none)\n" : joined(inputs.lastErrors)});
    report.sections.push_back(
        {"Log of this run (last " + std::to_string(inputs.recentLog.size()) + " lines)",
         joined(inputs.recentLog)});
    co_return report;
}

bool DiagnosticsCollector::write(const QString& path, const std::string& text, std::string& error) {
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure before
    // that leaves an existing report as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    // Before any byte is written: the file may replace one that others could read.
    const bool ownerOnly = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // If the permissions cannot be set, nothing is written. A short write is a failure too: 6 of
    // 10 bytes must not pass for a report.
    if (!ownerOnly || file.write(text.data(), static_cast<qint64>(text.size())) !=
                          static_cast<qint64>(text.size())) {
        error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    // Only now does the path hold the new text. Errors held back while writing also surface here,
    // so the result has to be checked.
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}
