#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "bench_options.h"
#include "gui_session.h"
#include "reference_backend.h"
#include "sample_set.h"

namespace quillmere::bench {

// The measures, in the order a run takes them, and the table they make. A measure that
// fails leaves its row empty and the run goes on; figures are reported, never judged.
class BenchRun {
public:
    explicit BenchRun(const BenchOptions& options);

    // 0 when the table was written; 1 when the bench could not run at all or measured no
    // figure of tolvek_app (the document is then left as it was).
    int run();

private:
    struct ConnectTimes {
        double pressedMs = 0;
        double answeredMs = 0;
        double connectedMs = 0;

        // Press to connected, without the controller's fixed pause after the install.
        double overheadMs() const;
    };

    bool prepare();
    void measureStartup();
    void measureBareStartup();
    void measureRest();
    void measureBareWindow();
    void measureSession();
    void measureSearch(GuiSession& gui);
    void typeSearches(GuiSession& gui, const std::string& measure);
    void showServers(GuiSession& gui, const std::string& measure);
    void samplePainted(const StampedLines& output, const std::string& measure);
    void measureScale();
    void measureScaleFavourites(const std::string& baseUrl, const StampedLines& journal);
    void measureConnects(GuiSession& gui);
    void measureBareTool();
    void measureConnectsWithoutKillSwitch();
    bool writeGuiSettings(const std::string& text) const;
    void measureSoak(GuiSession& gui);
    void measureOrb();
    void measureNetworkChange();
    void measureRecovery(const std::string& script, const std::string& what,
                         const std::string& measure);
    void measureDelayedLink();
    void measureBackendSteps(const std::string& baseUrl, const StampedLines& journal,
                             double oneWayMs, const std::string& where);
    std::string roundTripsNote(const std::string& measure, int minimum,
                               const std::string& steps) const;
    std::string table() const;
    std::string soakNote() const;
    void write(const std::string& table) const;

    bool connect(GuiSession& gui, ConnectTimes& times);
    // The backend's answer to the disconnect, in wall-clock ms (as its journal stamps it).
    std::optional<double> disconnect(GuiSession& gui);
    std::optional<double> disconnect(GuiSession& gui, const StampedLines& journal);
    static double longestBusy(const GuiSession& gui, double fromMs, double toMs);
    std::optional<pid_t> helperOf(pid_t app) const;
    std::optional<long long> helperTicks(pid_t app) const;
    bool tunnelUp() const;
    int inClient(const std::vector<std::string>& command) const;
    void sample(const std::string& measure, std::optional<double> value, int decimals);
    void keep(const GuiSession& gui);

    const BenchOptions& _options;
    ReferenceBackend _backend;
    SampleSet _samples;
    GuiSession::Layout _layout;
    std::string _baseUrl;
    std::string _caFile;
    std::string _state;
    std::string _config;
    std::optional<int> _soakCycles;
    std::vector<std::string> _soakLeft;
    int _runs = 0;
    bool _windowShown = false;
};

}  // namespace quillmere::bench
