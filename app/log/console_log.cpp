/*
 * Sends each console line to standard output or to whatever is collecting lines at the moment. One
 * process-wide registry, guarded by a single mutex, points to the live captures and keepers; their
 * constructors add them and their destructors take them out. A written line reaches the keepers
 * first, then the captures or, when there are none, standard output.
 */
#include "app/log/console_log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

struct Sink {
    std::mutex mutex;
    std::vector<ConsoleLog::Capture*> captures;
    std::vector<ConsoleLog::Recent*> recents;
};

// Appends before trimming, so a limit of 0 leaves nothing and a limit of 2 drops the first line
// when the third arrives.
void keep(std::deque<std::string>& lines, std::size_t most, std::string_view line) {
    lines.emplace_back(line);
    while (lines.size() > most) {
        lines.pop_front();
    }
}

// Built on first use, so a line written during static initialisation still finds a ready mutex.
Sink& sink() {
    static Sink instance;
    return instance;
}

}  // namespace

void ConsoleLog::write(std::string_view line) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    for (Recent* recent : s.recents) {
        keep(recent->_lines, recent->_keep, line);
    }
    if (s.captures.empty()) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    for (Capture* capture : s.captures) {
        capture->_lines.emplace_back(line);
    }
}

void ConsoleLog::remember(std::string_view line) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    for (Recent* recent : s.recents) {
        keep(recent->_lines, recent->_keep, line);
    }
}

void ConsoleLog::Prefixed::operator()(std::string_view text) const {
    std::string line;
    // The 3 covers two brackets and a space.
    line.reserve(_tag.size() + 3 + text.size());
    line.append("[").append(_tag).append("] ").append(text);
    write(line);
}

ConsoleLog::Capture::Capture() {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

ConsoleLog::Capture::~Capture() {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

// Copies under the lock write() holds while appending.
std::vector<std::string> ConsoleLog::Capture::lines() const {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    return _lines;
}

ConsoleLog::Recent::Recent(std::size_t keep) : _keep(keep) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.recents.push_back(this);
}

ConsoleLog::Recent::~Recent() {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.recents.erase(std::remove(s.recents.begin(), s.recents.end(), this), s.recents.end());
}

std::vector<std::string> ConsoleLog::Recent::lines() const {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    return {_lines.begin(), _lines.end()};
}
