#pragma once

#include <optional>
#include <string>

#include "bench_options.h"
#include "child_process.h"

namespace quillmere::bench {

// The reference backend in the client namespace of the world, attached to its WireGuard
// server, with the bench's catalogue. Its request journal (standard error) tells when the
// backend answered.
class ReferenceBackend {
public:
    // Beside the client on loopback, or behind the world's delayed link (demo-world.sh delay).
    enum class Placement { loopback, delayedLink };

    explicit ReferenceBackend(const BenchOptions& options) : _options(options) {}
    ~ReferenceBackend();
    ReferenceBackend(const ReferenceBackend&) = delete;
    ReferenceBackend& operator=(const ReferenceBackend&) = delete;

    // The base URL once it listens; nothing when it did not start.
    std::optional<std::string> start(const std::string& catalogue, const std::string& state,
                                     Placement placement = Placement::loopback);
    const StampedLines& journal() const { return _process.err(); }
    void stop();

private:
    std::optional<std::string> waitForUrl(const std::string& readyFile);

    const BenchOptions& _options;
    ChildProcess _process;
};

}  // namespace quillmere::bench
