#include "app/services/diagnostics_service.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include <QSysInfo>

namespace {

constexpr ConsoleLog::Prefixed console("DiagnosticsService");

bool tellsOfFailure(const std::string& line) {
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("error") != std::string::npos || lower.find("fail") != std::string::npos;
}

}  // namespace

DiagnosticsService::DiagnosticsService(std::string version, QString settingsFile,
                                       QString machineSettingsFile, QObject* parent)
    : QObject(parent)
    , _version(std::move(version))
    , _settingsFile(std::move(settingsFile))
    , _machineSettingsFile(std::move(machineSettingsFile))
    , _commands(DiagnosticsCollector::commands(QSysInfo::kernelType()))
    , _toolFolders(DiagnosticsCollector::systemToolFolders()) {}

void DiagnosticsService::setTools(std::vector<DiagnosticsCollector::Command> commands,
                                  QStringList folders) {
    _commands = std::move(commands);
    _toolFolders = std::move(folders);
}

std::vector<std::string> DiagnosticsService::errorLines(const std::vector<std::string>& log) {
    std::vector<std::string> errors;
    for (const std::string& line : log) {
        if (tellsOfFailure(line)) {
            errors.push_back(line);
        }
    }
    if (errors.size() > kLastErrors) {
        errors.erase(errors.begin(), errors.end() - kLastErrors);
    }
    return errors;
}

QCoro::Task<std::string> DiagnosticsService::reportText() {
    const LiveState live = _live ? _live() : LiveState{"Not signed in.\n", std::nullopt, {}};
    DiagnosticsCollector::Inputs inputs;
    inputs.version = _version;
    inputs.settingsFile = _settingsFile;
    inputs.machineSettingsFile = _machineSettingsFile;
    inputs.recentLog = _log.lines();
    inputs.connection = live.connection;
    inputs.commands = _commands;
    inputs.toolFolders = _toolFolders;
    inputs.lastErrors = errorLines(inputs.recentLog);
    if (live.errorMessage) {
        inputs.lastErrors.push_back("Shown now: " + *live.errorMessage);
    }
    const DiagnosticsReport report = co_await DiagnosticsCollector::collect(std::move(inputs));
    co_return report.render(live.knownSecrets);
}

QCoro::Task<std::optional<std::string>> DiagnosticsService::saveReport(QString path) {
    const std::string text = co_await reportText();
    std::string error;
    if (!DiagnosticsCollector::write(path, text, error)) {
        console("The report could not be written: " + error);
        co_return "The report could not be saved to " + path.toStdString() + ": " + error;
    }
    console("Report written: " + path.toStdString());
    co_return std::nullopt;
}

QString DiagnosticsService::defaultFileName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return QString::fromStdString(DiagnosticsReport::defaultFileName(local));
}
