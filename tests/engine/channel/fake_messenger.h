#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "quillmere_engine.h"

namespace quillmere::engine::test_support {

// An in-process messenger behind the C messenger table, for tests without the Qt engine.
// Nothing happens inside send: run() dispatches queued messages and delivers queued replies,
// like the engine's event loop would. Responses may be given from any thread.
class FakeMessenger {
public:
    FakeMessenger();
    ~FakeMessenger();

    QuillmereMessenger* handle() { return reinterpret_cast<QuillmereMessenger*>(this); }
    static const QuillmereMessengerApi* api();
    // The same table without set_callback_with_release, like a messenger that predates it.
    static const QuillmereMessengerApi* apiWithoutRelease();

    // Dispatches and delivers until nothing is queued.
    void run();
    // Whether messages or replies are queued.
    bool busy();
    // Answers still owed by handlers.
    size_t openResponses();

    // When false, send refuses like a stopping engine.
    bool accepting = true;
    // How often handler data has been released.
    int released = 0;

private:
    struct Message {
        uint64_t callId;
        std::string channel;
        std::vector<uint8_t> data;
    };
    struct Reply {
        uint64_t callId;
        QuillmereReplyStatus status;
        std::vector<uint8_t> data;
    };
    struct Handler {
        QuillmereMessageCallback callback;
        void* userData;
        QuillmereVoidCallback release;
    };
    struct Pending {
        QuillmereReplyCallback callback;
        void* userData;
    };

    static FakeMessenger* from(QuillmereMessenger* messenger);
    static bool send(QuillmereMessenger* messenger, const char* channel, const uint8_t* data,
                     size_t size, QuillmereReplyCallback reply, void* userData);
    static bool setCallback(QuillmereMessenger* messenger, const char* channel,
                            QuillmereMessageCallback callback, void* userData);
    static bool setCallbackWithRelease(QuillmereMessenger* messenger, const char* channel,
                                       QuillmereMessageCallback callback, void* userData,
                                       QuillmereVoidCallback release);
    void releaseRetired();
    static bool sendResponse(QuillmereResponseHandle* handle, const uint8_t* data, size_t size);
    static void abandonResponse(QuillmereResponseHandle* handle);
    void queueReply(uint64_t callId, QuillmereReplyStatus status, std::vector<uint8_t> data);
    bool step();

    std::mutex _mutex;
    std::deque<Message> _messages;
    std::deque<Reply> _replies;
    std::map<std::string, Handler> _handlers;
    std::map<uint64_t, Pending> _pending;
    std::vector<Handler> _retired;
    bool _handlerRunning = false;
    size_t _openResponses = 0;
    uint64_t _nextCallId = 1;
};

}  // namespace quillmere::engine::test_support
