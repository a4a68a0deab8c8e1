/*
 * Puts together the diagnostics report of the running program and saves it. reportText takes a
 * snapshot of the signed-in state and the log, asks the tunnel channel if one is set, lets
 * DiagnosticsCollector gather the rest, and renders the result with the known secrets to hide.
 * saveReport writes that same text, so what is previewed and what is saved are built alike.
 */
#include "app/services/diagnostics_service.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include <QSysInfo>

#include "app/log/log_categories.h"
#include "quillmere/contract/tunnel_channel_contract.h"

namespace {

constexpr ConsoleLog::Prefixed console("DiagnosticsService");

// Matches anywhere and in any case, so "Failed" and "failure" both count through "fail". The cast
// to unsigned char is needed because tolower is undefined for negative values.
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
    , _toolFolders(DiagnosticsCollector::systemToolFolders()) {
    rememberQtLogRecords();
}

// Both are replaced together, since the commands are looked up in these folders.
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
    // Drops from the front to keep the latest: of 25 matching lines the first 5 go and 20 stay.
    if (errors.size() > kLastErrors) {
        errors.erase(errors.begin(), errors.end() - kLastErrors);
    }
    return errors;
}

std::string DiagnosticsService::tunnelText(const quillmere::engine::ChannelAnswer& answer) {
    using quillmere::codec::MethodResponse;
    using quillmere::engine::ChannelAnswer;
    // The response is looked at only when something was registered to give one.
    if (answer.kind == ChannelAnswer::Kind::NoHandler) {
        return "(no tunnel controller in this host)\n";
    }
    const MethodResponse& response = answer.response;
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            // get_if yields null for a value of any other type, a null value included, which leads
            // to the note below.
            if (const auto* text = std::get_if<std::string>(&response.value)) {
                return *text;
            }
            return "(the tunnel controller answered without a text)\n";
        case MethodResponse::Kind::Error:
            return "(" + response.errorCode + ": " + response.errorMessage + ")\n";
        case MethodResponse::Kind::NotImplemented:
            return "(the tunnel controller does not report its state)\n";
    }
    return {};
}

QCoro::Task<std::string> DiagnosticsService::reportText() {
    // Taken once, before the first co_await, so the connection, the message and the secrets come
    // from the same moment.
    const LiveState live = _live ? _live() : LiveState{"Not signed in.\n", std::nullopt, {}};
    DiagnosticsCollector::Inputs inputs;
    inputs.version = _version;
    inputs.settingsFile = _settingsFile;
    inputs.machineSettingsFile = _machineSettingsFile;
    // Copied before the tools run, so lines logged while they work are not in this report.
    // errorLines below reads this copy and has to come after it.
    inputs.recentLog = _log.lines();
    inputs.connection = live.connection;
    inputs.commands = _commands;
    inputs.toolFolders = _toolFolders;
    inputs.lastErrors = errorLines(inputs.recentLog);
    // Added after errorLines has cut the list, so the section can hold 21 entries, with the
    // message on screen last.
    if (live.errorMessage) {
        inputs.lastErrors.push_back("Shown now: " + *live.errorMessage);
    }
    // The local copy keeps the channel alive across the await, even if setTunnelChannel replaces
    // it meanwhile. With no channel the text stays empty and the collector writes "(not asked)".
    if (const auto channel = _channel) {
        inputs.tunnelHelper = tunnelText(
            co_await channel->invoke(quillmere::contract::kGetTunnelDiagnostics, std::nullopt));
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
    // Both calls below fill this local struct instead of a shared static one; they take their
    // arguments in opposite order.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return QString::fromStdString(DiagnosticsReport::defaultFileName(local));
}
