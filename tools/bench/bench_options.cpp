/*
 * Turns the command line into BenchOptions, or into a reason why it cannot. The arguments are read
 * once from left to right, then checked for missing values, and the soak length is settled last.
 */
#include "bench_options.h"

#include <map>
#include <sstream>

namespace quillmere::bench {

namespace {

// Used when --soak-cycles is not given.
constexpr int kFullSoakCycles = 500;
constexpr int kShortSoakCycles = 5;

}  // namespace

std::optional<BenchOptions> BenchOptions::parse(const std::vector<std::string>& args,
                                                std::string& error) {
    BenchOptions options;
    // The pointers lead into the local options object, so a value found by its name is stored
    // straight in its field. An option added here also becomes a required one, because of the
    // check after the loop.
    const std::map<std::string, std::string*> values{{"--build", &options.build},
                                                     {"--out", &options.out},
                                                     {"--work", &options.work},
                                                     {"--world", &options.world},
                                                     {"--world-name", &options.worldName},
                                                     {"--launcher", &options.launcher},
                                                     {"--gui-user", &options.guiUser},
                                                     {"--gui-home", &options.guiHome},
                                                     {"--helper", &options.helper}};
    // Kept as text until the loop is over, so that --soak-cycles wins over --short whichever comes
    // first.
    std::string soak;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--short") {
            options.shortRun = true;
        } else if (args[i] == "--soak-cycles" && i + 1 < args.size()) {
            soak = args[++i];
        } else if (args[i] == "--only" && i + 1 < args.size()) {
            std::istringstream groups(args[++i]);
            for (std::string group; std::getline(groups, group, ',');) {
                options.only.insert(group);
            }
        } else if (const auto found = values.find(args[i]);
                   found != values.end() && i + 1 < args.size()) {
            *found->second = args[++i];
        } else {
            // An option that needs a value but stands last also ends here, as its i + 1 is past
            // the end.
            error = "unknown or incomplete argument: " + args[i];
            return std::nullopt;
        }
    }
    // The map is sorted by name, so with several missing the alphabetically first is reported.
    for (const auto& [name, value] : values) {
        if (value->empty()) {
            error = "missing " + name;
            return std::nullopt;
        }
    }
    options.soakCycles = options.shortRun ? kShortSoakCycles : kFullSoakCycles;
    if (!soak.empty()) {
        // Six digits allow at most 999999, which fits an int, so std::stoi cannot throw. A 0 is
        // accepted and means no cycles.
        if (soak.find_first_not_of("0123456789") != std::string::npos || soak.size() > 6) {
            error = "--soak-cycles takes a number";
            return std::nullopt;
        }
        options.soakCycles = std::stoi(soak);
    }
    return options;
}

std::string BenchOptions::usage() {
    return "usage: quillmere-bench [--short] [--soak-cycles N] [--only GROUP,...] --build DIR\n"
           "         --out FILE --work DIR\n"
           "         --world SCRIPT --world-name NAME --launcher PROGRAM --gui-user NAME\n"
           "         --gui-home DIR --helper PATH\n"
           "Groups: startup, rest, session (search, connects, the bare tool, soak), scale, orb,\n"
           "recovery, link (the 50 ms link); the start-up runs always (they learn where the "
           "controls are).\n"
           "Started by scripts/bench.sh, which makes the world, the X server and the user.\n";
}

}  // namespace quillmere::bench
