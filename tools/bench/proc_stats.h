#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmere::bench {

// What /proc tells about a process: CPU time, memory and children.
class ProcStats {
public:
    // utime+stime and cutime+cstime (reaped children), in clock ticks.
    static std::optional<long long> ownTicks(pid_t pid);
    static std::optional<long long> childrenTicks(pid_t pid);
    static std::optional<double> rssMb(pid_t pid);
    static std::optional<double> pssMb(pid_t pid);
    static std::string command(pid_t pid);
    // The full command line, arguments joined by spaces.
    static std::string commandLine(pid_t pid);
    static std::vector<pid_t> childrenOf(pid_t pid);
    static std::vector<pid_t> all();
    // Per cent of one core over `seconds` from two tick counts.
    static double perCent(long long before, long long after, double seconds);

private:
    // The fields after the command's closing parenthesis, from the third on.
    static std::vector<std::string> statFields(pid_t pid);
    static std::optional<double> kilobytesField(const std::string& file, const std::string& key);
};

}  // namespace quillmere::bench
