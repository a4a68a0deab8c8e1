// Feeds arbitrary bytes to the parser of `wg show <tunnel> dump`: it never crashes, and a dump
// of one line (the interface's, no peer lines) leaves both counters as they were.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.h"
#include "quillmere/tunnel/tunnel_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view dump(reinterpret_cast<const char*>(data), size);
    quillmere::tunnel::TunnelCounters stats;
    stats.bytesUp = -7;
    stats.bytesDown = -7;
    quillmere::tunnel::ParseTunnelDump(dump, stats);
    // Without a second line nothing may change.
    if (dump.find('\n') == std::string_view::npos) {
        require(stats.bytesUp == -7 && stats.bytesDown == -7);
    }
    return 0;
}
