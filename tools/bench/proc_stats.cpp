/*
 * Reads process figures from the text files under /proc, afresh on each call and without keeping
 * state. CPU ticks and the parent come from statFields(), memory from kilobytesField(). A process
 * can end between two reads, so a file that cannot be read counts as empty text and leads to an
 * empty result, not an error. For a CPU share, the caller takes ticks twice and passes both to
 * perCent().
 */
#include "proc_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quillmere::bench {

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string procPath(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

}  // namespace

std::vector<std::string> ProcStats::statFields(pid_t pid) {
    const std::string text = readAll(procPath(pid, "stat"));
    // The command name may itself hold spaces and parentheses, as in "7 (a) b) S 1", so the last
    // parenthesis is the one that closes it. The first field returned is the state, which puts
    // field N of the file at index N - 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream in(text.substr(close + 1));
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Fields 14 to 17 (utime, stime, cutime, cstime) are the 12th to 15th after the parenthesis.
std::optional<long long> ProcStats::ownTicks(pid_t pid) {
    const auto fields = statFields(pid);
    if (fields.size() < 15) {
        return std::nullopt;
    }
    return std::stoll(fields[11]) + std::stoll(fields[12]);
}

// Children still running are not in these ticks; theirs come from childrenOf() and ownTicks().
std::optional<long long> ProcStats::childrenTicks(pid_t pid) {
    const auto fields = statFields(pid);
    if (fields.size() < 15) {
        return std::nullopt;
    }
    return std::stoll(fields[13]) + std::stoll(fields[14]);
}

std::optional<double> ProcStats::kilobytesField(const std::string& file, const std::string& key) {
    std::istringstream in(readAll(file));
    std::string line;
    while (std::getline(in, line)) {
        // The key must start the line and includes its colon, so "Pss:" does not match
        // "Pss_Anon:". stod skips the blanks and stops before the unit: "VmRSS: 20480 kB" gives
        // 20.
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(key.size())) / 1024.0;
        }
    }
    return std::nullopt;
}

std::optional<double> ProcStats::rssMb(pid_t pid) {
    return kilobytesField(procPath(pid, "status"), "VmRSS:");
}

// Pages shared by several processes are divided among them here, while rssMb() counts them in full
// for each. Sums over processes therefore count shared memory once only with this figure.
std::optional<double> ProcStats::pssMb(pid_t pid) {
    return kilobytesField(procPath(pid, "smaps_rollup"), "Pss:");
}

std::string ProcStats::command(pid_t pid) {
    std::string text = readAll(procPath(pid, "comm"));
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The kernel ends each argument with a null byte. Those at the end are dropped first, so they do
// not become trailing spaces.
std::string ProcStats::commandLine(pid_t pid) {
    std::string text = readAll(procPath(pid, "cmdline"));
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '\0' ? ' ' : c;
    }
    return text;
}

std::vector<pid_t> ProcStats::all() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Only names made of digits are processes; /proc also holds entries such as "self" and
        // "meminfo".
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            pids.push_back(std::stoi(name));
        }
    }
    return pids;
}

// Finds direct children only, by reading the stat file of every listed process. One that has ended
// meanwhile has no fields and is skipped.
std::vector<pid_t> ProcStats::childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const pid_t candidate : all()) {
        const auto fields = statFields(candidate);
        // The parent is field 4, the 2nd after the parenthesis.
        if (fields.size() > 1 && fields[1] == std::to_string(pid)) {
            children.push_back(candidate);
        }
    }
    return children;
}

// With 100 ticks a second, going from 200 to 250 in 2 seconds gives 25. Several busy threads can
// bring it above 100, and seconds must not be 0.
double ProcStats::perCent(long long before, long long after, double seconds) {
    return static_cast<double>(after - before) * 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) /
           seconds;
}

}  // namespace quillmere::bench
