#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/codec/method_call.h"
#include "quillmere/codec/method_result.h"
#include "quillmere/engine/channel_answer.h"
#include "quillmere_engine.h"

namespace quillmere::engine {

// A named method channel on the engine's messenger, with the standard method codec; usable
// without Qt (the host) and by the app module.
class BasicMethodChannel {
public:
    // The handler owns the result until it answers; it may answer later and from any thread.
    // Releasing the result unanswered answers the caller with error kNoAnswerCode.
    using MethodCallHandler =
        std::function<void(const codec::MethodCall&, std::unique_ptr<codec::MethodResult>)>;
    using AnswerCallback = std::function<void(ChannelAnswer)>;

    BasicMethodChannel(QuillmereMessenger* messenger, const QuillmereMessengerApi* api,
                       std::string name);
    // Does not touch the messenger, which may already be gone; a handler still installed is
    // disabled, so that calls arriving later are answered with error kNoAnswerCode. The
    // messenger frees what it holds of the handler when it lets go of it.
    ~BasicMethodChannel();

    BasicMethodChannel(const BasicMethodChannel&) = delete;
    BasicMethodChannel& operator=(const BasicMethodChannel&) = delete;

    const std::string& name() const { return _name; }

    // Installs the channel's one handler; an empty handler removes it. Messages that do not
    // decode as a method call are answered not-implemented without reaching the handler.
    bool setMethodCallHandler(MethodCallHandler handler);

    // Calls `method`; `onAnswer` runs exactly once, later, on the UI thread. Returns false,
    // without calling `onAnswer`, when the call cannot be sent (arguments that cannot be
    // encoded, a messenger that refuses).
    bool invokeMethod(std::string method, std::optional<codec::EncodableValue> arguments,
                      AnswerCallback onAnswer);

private:
    struct HandlerSlot;
    struct HandlerBox;

    static void onMessage(QuillmereMessenger* messenger, const QuillmereMessage* message,
                          void* userData);
    static void onReply(QuillmereReplyStatus status, const uint8_t* data, size_t size,
                        void* userData);
    static void releaseBox(void* userData);

    QuillmereMessenger* _messenger;
    const QuillmereMessengerApi* _api;
    std::string _name;
    // Shared with what the messenger holds, so that either side may go first.
    std::shared_ptr<HandlerSlot> _slot;
};

}  // namespace quillmere::engine
