/*
 * Sends each line either to standard output or to the registered captures, with one mutex guarding
 * both. A capture registers its own address when built and removes it when destroyed, so write
 * never reaches a dead object. Prefixed only builds the text and passes it on to write.
 */
#include "app/log/console_log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

struct Sink {
    std::mutex mutex;
    std::vector<ConsoleLog::Capture*> captures;
};

Sink& sink() {
    static Sink instance;
    return instance;
}

}  // namespace

void ConsoleLog::write(std::string_view line) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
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

void ConsoleLog::Prefixed::operator()(std::string_view text) const {
    std::string line;
    // The 3 counts the two brackets and the space: tag "Net" and text "up" make "[Net] up", 3 + 3
    // + 2 = 8 characters.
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

std::vector<std::string> ConsoleLog::Capture::lines() const {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    // Copied under the lock, since write may be appending from another thread.
    return _lines;
}
