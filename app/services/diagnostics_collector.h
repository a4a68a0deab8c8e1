#pragma once

#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/models/diagnostics_report.h"

// Gathers what the diagnostics report holds: the product and system, the user's and the
// machine's settings as stored, the recent log, the app's view of the connection, and what
// the system's own tools say about the tunnel interface, routes, rules, DNS and the kill
// switch's table. Every tool runs with a time limit and without waiting on the UI loop; one
// that is missing or refused shows why in its section.
class DiagnosticsCollector {
public:
    static constexpr int kToolMilliseconds = 5000;

    struct Command {
        std::string title;
        QString program;  // a name, found on the system's fixed tool folders
        QStringList arguments;
    };

    struct Inputs {
        std::string version;
        QString settingsFile;
        QString machineSettingsFile;
        std::vector<std::string> recentLog;
        std::string connection;    // the app's own view: state, server, health
        std::string tunnelHelper;  // the privileged side's view, over the tunnel channel
        std::vector<std::string> lastErrors;
        std::vector<Command> commands;  // the tools to ask, found in toolFolders
        QStringList toolFolders;
    };

    // Where the system's tools are looked for (never PATH: the report runs them as the user).
    static QStringList systemToolFolders();

    // The system's tools to ask, for a kernel type as QSysInfo::kernelType() names it.
    static std::vector<Command> commands(const QString& kernelType);

    static QCoro::Task<DiagnosticsReport> collect(Inputs inputs);

    // A tool's output, or why there is none.
    static QCoro::Task<std::string> run(Command command, QStringList folders);
    // A file's text, or why there is none.
    static std::string fileText(const QString& path);
    // Writes the text readable by its owner only (0600), replacing a file that was there.
    static bool write(const QString& path, const std::string& text, std::string& error);
};
