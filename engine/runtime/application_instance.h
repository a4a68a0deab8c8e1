#pragma once

namespace quillmere::engine {

// The process's toolkit application object, which widgets need. A host that made its own
// keeps it; otherwise the engine makes one on first use.
class ApplicationInstance {
public:
    // False when no widget application is or can be available (for instance a host's
    // QCoreApplication without widgets).
    static bool ensure();
};

}  // namespace quillmere::engine
