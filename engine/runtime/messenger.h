#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quillmere_engine.h"

namespace quillmere::engine {

class ReplyRoute;

// Named binary channels with one handler each. Handlers run on the messenger's thread, one at
// a time, always from the event loop; every message is answered exactly once: by its handler,
// with "no handler", or as abandoned when the handler releases its response handle unanswered.
class Messenger : public QObject {
public:
    Messenger();
    ~Messenger() override;

    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    bool send(std::string channel, std::span<const uint8_t> data, QuillmereReplyCallback reply,
              void* userData);
    // False when installing on a stopped messenger (`release` is then not called); removing
    // always succeeds. `release` gets `userData` once the handler is no longer used.
    bool setCallback(std::string channel, QuillmereMessageCallback callback, void* userData,
                     QuillmereVoidCallback release = nullptr);

    // The app is gone: drops handlers and replies still owed, and refuses further messages.
    // Answers given later are ignored.
    void stop();

    // Answers arrive here, on the messenger's thread, through ReplyRoute.
    void deliverReply(uint64_t callId, QuillmereReplyStatus status,
                      const std::vector<uint8_t>& data);

    QuillmereMessenger* handle();
    static Messenger* fromHandle(QuillmereMessenger* handle);

private:
    struct Handler {
        QuillmereMessageCallback callback = nullptr;
        void* userData = nullptr;
        QuillmereVoidCallback release = nullptr;
    };
    struct PendingReply {
        QuillmereReplyCallback callback = nullptr;
        void* userData = nullptr;
    };

    void dispatch(uint64_t callId, const std::string& channel, const std::vector<uint8_t>& data);
    // Releases a handler's user data, after the running handler has returned if there is one.
    void retire(const Handler& handler);
    void releaseRetired();

    std::shared_ptr<ReplyRoute> _route;
    std::map<std::string, Handler> _handlers;
    std::map<uint64_t, PendingReply> _pending;
    std::vector<Handler> _retired;
    uint64_t _nextCallId = 1;
    int _runningHandlers = 0;
    bool _stopped = false;
};

}  // namespace quillmere::engine
