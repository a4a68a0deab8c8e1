#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmere::bench {

// What the bench is given by scripts/bench.sh, which has built the programs and made the
// demo world, the X server and the GUI's user.
struct BenchOptions {
    bool shortRun = false;
    std::string build;      // the build tree with tolvek_app and the helpers
    std::string out;        // where the table goes
    std::string work;       // a private folder for the catalogue, logs and samples
    std::string world;      // scripts/demo-world.sh
    std::string worldName;  // its --name
    std::string launcher;   // runs its arguments as the GUI's user in the client namespace
    std::string guiUser;
    std::string guiHome;
    std::string helper;  // the root-only copy of the tunnel helper polkit admits
    int soakCycles = 0;

    // Counts and lengths of the short and the full run.
    int startups() const { return shortRun ? 3 : 7; }
    int cpuSeconds() const { return shortRun ? 5 : 30; }
    int settleSeconds() const { return shortRun ? 10 : 60; }
    int connects() const { return shortRun ? 2 : 5; }
    int searches() const { return shortRun ? 5 : 20; }
    int ticks() const { return shortRun ? 3 : 10; }
    int networkChanges() const { return shortRun ? 1 : 5; }
    int orbFrames() const { return shortRun ? 60 : 600; }
    int restRuns() const { return shortRun ? 1 : 3; }
    int bareSeconds() const { return shortRun ? 3 : 10; }

    // Nothing, with the reason in `error`, when an option is missing or unknown.
    static std::optional<BenchOptions> parse(const std::vector<std::string>& args,
                                             std::string& error);
    static std::string usage();
};

}  // namespace quillmere::bench
