#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The app module's console: one plain line per call, on standard output by default.
// Classes prefix their lines with their name in brackets, e.g. "[VpnService] ...".
class ConsoleLog {
public:
    static void write(std::string_view line);
    // Hands a line that was printed by another road (Qt's log records) to the Recent keepers
    // only.
    static void remember(std::string_view line);

    // Writes "[Tag] text" lines for one class; classes keep one as a constant.
    class Prefixed {
    public:
        constexpr explicit Prefixed(std::string_view tag) : _tag(tag) {}
        void operator()(std::string_view text) const;

    private:
        std::string_view _tag;
    };

    // Collects every line written while it is alive instead of printing it.
    // Several captures may be alive at once; each receives every line.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<std::string> lines() const;

    private:
        friend class ConsoleLog;
        std::vector<std::string> _lines;
    };

    // Keeps the last lines written while it is alive, and they are printed as usual: what
    // the diagnostics report shows of this run.
    class Recent {
    public:
        explicit Recent(std::size_t keep);
        ~Recent();
        Recent(const Recent&) = delete;
        Recent& operator=(const Recent&) = delete;

        std::vector<std::string> lines() const;

    private:
        friend class ConsoleLog;
        std::size_t _keep;
        std::deque<std::string> _lines;
    };
};
