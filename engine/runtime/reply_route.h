#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quillmere_engine.h"

namespace quillmere::engine {

class Messenger;

// The path from a response handle back to its messenger. Response handles may be answered
// from any thread and may outlive the messenger, so the link is cut under a lock when the
// messenger goes away.
class ReplyRoute {
public:
    explicit ReplyRoute(Messenger* messenger);

    // Queues the answer of call `callId` onto the messenger's thread; does nothing once the
    // messenger is gone.
    void post(uint64_t callId, QuillmereReplyStatus status, std::vector<uint8_t> data);
    void detach();

private:
    std::mutex _mutex;
    Messenger* _messenger;
};

}  // namespace quillmere::engine

// Defined here so that the C interface's opaque handle is a complete type inside the engine.
struct QuillmereResponseHandle {
    std::shared_ptr<quillmere::engine::ReplyRoute> route;
    uint64_t callId = 0;
};
