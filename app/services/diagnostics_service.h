#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/log/console_log.h"
#include "app/services/diagnostics_collector.h"
#include "app/services/tunnel_channel.h"

// The diagnostics report of this run: it keeps the run's last log lines from its start, and
// on request gathers the rest, renders it through the one redaction pass and writes it.
class DiagnosticsService : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kLogLines = 1000;
    static constexpr std::size_t kLastErrors = 20;

    // What the signed-in client holds at the moment of the report.
    struct LiveState {
        std::string connection;
        std::optional<std::string> errorMessage;
        std::vector<std::string> knownSecrets;  // hidden wherever they occur
    };
    using LiveStateSource = std::function<LiveState()>;

    DiagnosticsService(std::string version, QString settingsFile, QString machineSettingsFile,
                       QObject* parent = nullptr);

    // Asked at each report; until set, the report tells of no signed-in client.
    void setLiveStateSource(LiveStateSource live) { _live = std::move(live); }
    // The privileged side's part (tunnel, kill switch, wg show) comes over the tunnel channel.
    void setTunnelChannel(std::shared_ptr<TunnelChannel> channel) { _channel = std::move(channel); }
    // The text of the channel's answer, or why there is none.
    static std::string tunnelText(const quillmere::engine::ChannelAnswer& answer);
    // Tests ask tools of their own instead of the system's.
    void setTools(std::vector<DiagnosticsCollector::Command> commands, QStringList folders);

    // The report as it would be written.
    QCoro::Task<std::string> reportText();
    // Writes the report (0600); none on success, else why it failed.
    QCoro::Task<std::optional<std::string>> saveReport(QString path);

    // quillmere-report-YYYYMMDD-HHMM.txt, for now.
    static QString defaultFileName();
    // The log lines that tell of a failure, the latest last.
    static std::vector<std::string> errorLines(const std::vector<std::string>& log);

private:
    std::string _version;
    QString _settingsFile;
    QString _machineSettingsFile;
    LiveStateSource _live;
    std::shared_ptr<TunnelChannel> _channel;
    std::vector<DiagnosticsCollector::Command> _commands;
    QStringList _toolFolders;
    ConsoleLog::Recent _log{kLogLines};
};
