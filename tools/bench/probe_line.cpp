/*
 * Turns one line of the program's output into a typed record, or into nothing when the tag is
 * missing or no known message follows it. The text after the tag is tried against one pattern
 * after another, and the first that matches in full sets the kind and its fields.
 */
#include "probe_line.h"

#include <cstdio>
#include <string>

namespace quillmere::bench {

namespace {

constexpr std::string_view kTag = "[BenchProbe] ";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<ProbeLine> ProbeLine::parse(std::string_view line) {
    const auto tag = line.find(kTag);
    if (tag == std::string_view::npos) {
        return std::nullopt;
    }
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string text(line.substr(tag + kTag.size()));
    ProbeLine parsed;
    // The %n stores its position only when the text before it matched too, and it is not counted
    // in the result, so used stays 0 for a line cut off before its unit.
    int used = 0;
    if (std::sscanf(text.c_str(), "first frame %lf ms after process start, %lf ms CPU%n",
                    &parsed.ms, &parsed.cpuMs, &used) == 2 &&
        used > 0) {
        parsed.kind = Kind::firstFrame;
    } else if (std::sscanf(text.c_str(),
                           "painted on screen %lf ms after process start, %lf ms CPU%n", &parsed.ms,
                           &parsed.cpuMs, &used) == 2 &&
               used > 0) {
        parsed.kind = Kind::painted;
    } else if (std::sscanf(text.c_str(), "busy %lf ms ending at %lf%n", &parsed.ms,
                           &parsed.endingAt, &used) == 2 &&
               used > 0) {
        parsed.kind = Kind::busy;
    } else if (std::sscanf(text.c_str(), "key to repaint %lf ms%n", &parsed.ms, &used) == 1 &&
               used > 0) {
        parsed.kind = Kind::keyToRepaint;
    } else if (std::sscanf(text.c_str(), "click to repaint %lf ms%n", &parsed.ms, &used) == 1 &&
               used > 0) {
        parsed.kind = Kind::clickToRepaint;
    } else if (std::sscanf(text.c_str(), "counters tick %lf ms CPU%n", &parsed.ms, &used) == 1 &&
               used > 0) {
        parsed.kind = Kind::countersTick;
    } else if (std::sscanf(text.c_str(), "at %d %d %n", &parsed.x, &parsed.y, &used) == 2 &&
               used > 0) {
        parsed.kind = Kind::at;
        // For "at 640 360 button Connect" used is 11, so the query is "button Connect".
        parsed.query = text.substr(static_cast<std::size_t>(used));
    } else if (startsWith(text, "not found ")) {
        parsed.kind = Kind::notFound;
        parsed.query = text.substr(10);
    } else {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace quillmere::bench
