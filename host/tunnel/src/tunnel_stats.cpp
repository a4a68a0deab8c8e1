/*
 * Runs the tool's dump command and turns its tab-separated text into the handshake and byte
 * counters of a TunnelStats. ReadTunnelStats locates the tool, captures its output and passes it
 * to ParseTunnelDump, which cuts it into lines and then fields. Those pieces are views into the
 * dump, so the string must outlive the parsing. A counter that is missing or unreadable keeps the
 * value the caller passed in.
 */
#include "quillmere/tunnel/tunnel_stats.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "quillmere/tunnel/command_runner.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/tool_commands.h"
#include "quillmere/tunnel/tool_locator.h"

namespace quillmere::tunnel {
namespace {

// Zero-based field positions: a line of seven fields ending in 5, 6, 7 gives handshake 5, received
// 6 and sent 7.
constexpr std::size_t kHandshakeField = 4;
constexpr std::size_t kReceivedField = 5;
constexpr std::size_t kSentField = 6;

// Text after the last separator counts as a part, but a separator at the very end adds no empty
// one: with ';' as separator, "a;;b;" gives "a", "" and "b".
std::vector<std::string_view> SplitKeepingLast(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Splits at tabs; a tab at the end of the line makes no extra field, but empty fields between
// tabs keep their places.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find('\t', start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// Reads a number the way strtoll does: leading blanks, a sign, digits, then anything.
void ReadCounter(std::string_view field, std::int64_t& counter) {
    // strtoll skips leading blanks, tabs included, so without this terminated copy an empty field
    // would yield the number of the field after it.
    const std::string text(field);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // ERANGE can be trusted only because errno was cleared before the call.
    if (end == text.c_str() || errno == ERANGE) {
        return;
    }
    counter = static_cast<std::int64_t>(value);
}

}  // namespace

void ParseTunnelDump(std::string_view dump, TunnelStats& stats) {
    const std::vector<std::string_view> lines = SplitKeepingLast(dump, '\n');
    // The first line is skipped. Later lines write to the same counters, so the last readable
    // value wins.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = SplitFields(lines[i]);
        if (fields.size() > kHandshakeField) {
            ReadCounter(fields[kHandshakeField], stats.latestHandshake);
        }
        if (fields.size() > kReceivedField) {
            ReadCounter(fields[kReceivedField], stats.bytesDown);
        }
        if (fields.size() > kSentField) {
            ReadCounter(fields[kSentField], stats.bytesUp);
        }
    }
}

void ReadTunnelStats(TunnelState& state, TunnelStats& stats) {
    const NativeString wg = FindWgExe();
    if (wg.empty()) {
        return;
    }
    std::string dump;
    const std::uint32_t result =
        RunCommand(os::DumpCommandLine(wg), &dump, state.timings.statsTimeoutMs, false);
    // Only a failed run marks the tunnel inactive; when the tool is not found, the state stays as
    // it was.
    if (result != 0) {
        NativeLog("WARNING: wg show failed \xE2\x80\x94 tunnel may be down");
        state.tunnelActive = false;
        return;
    }
    ParseTunnelDump(dump, stats);
}

}  // namespace quillmere::tunnel
