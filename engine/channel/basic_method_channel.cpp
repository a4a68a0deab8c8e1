/*
 * Carries method calls both ways over a C messenger that passes bytes, function pointers and a
 * void pointer. An incoming message is decoded in onMessage and given to the handler with a result
 * object that sends the answer. An outgoing call is encoded in invokeMethod, and its callback
 * waits on the heap until onReply takes it back. Heap objects pass to the messenger only once it
 * has accepted them, and exceptions from handlers and callbacks stop here instead of crossing into
 * the messenger.
 */
#include "quillmere/engine/basic_method_channel.h"

#include <cstdio>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "channel_method_result.h"
#include "quillmere/codec/standard_codec.h"

namespace quillmere::engine {

using codec::MethodResponse;
using codec::StandardCodec;

// Emptying the handler in this shared slot disables a box that the messenger still holds, without
// freeing the memory it will pass back.
struct BasicMethodChannel::HandlerSlot {
    MethodCallHandler handler;
};

// What the messenger holds for the channel's handler.
struct BasicMethodChannel::HandlerBox {
    // Kept in the box so that onMessage can answer even after the channel object is gone.
    const QuillmereMessengerApi* api;
    std::shared_ptr<HandlerSlot> slot;
};

namespace {

// Null data becomes an empty span whatever the size says, so the decoder is never given a range
// that starts at null.
std::span<const uint8_t> bytesOf(const uint8_t* data, size_t size) {
    return data != nullptr ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>();
}

// Folds each way a call can end into a ChannelAnswer. The bytes are read only for an answered
// call, and a reply that does not decode becomes an ordinary error response.
ChannelAnswer answerFromReply(QuillmereReplyStatus status, std::span<const uint8_t> bytes) {
    switch (status) {
        case QUILLMERE_REPLY_ANSWERED: {
            auto decoded = StandardCodec::decodeResponse(bytes);
            if (!decoded) {
                return ChannelAnswer::of(MethodResponse::error(
                    kMalformedReplyCode, "The answer could not be decoded: " + decoded.error));
            }
            return ChannelAnswer::of(std::move(*decoded.value));
        }
        case QUILLMERE_REPLY_NO_HANDLER:
            return ChannelAnswer::noHandler();
        case QUILLMERE_REPLY_ABANDONED:
            break;
    }
    // Reached for an abandoned call, and also for a status value outside the three cases.
    return ChannelAnswer::of(
        MethodResponse::error(kNoAnswerCode, "The handler released the call without answering"));
}

}  // namespace

BasicMethodChannel::BasicMethodChannel(QuillmereMessenger* messenger,
                                       const QuillmereMessengerApi* api, std::string name)
    : _messenger(messenger), _api(api), _name(std::move(name)) {}

BasicMethodChannel::~BasicMethodChannel() {
    // The messenger may still call what it holds: it stays, empty, and answers with
    // kNoAnswerCode until the messenger releases it.
    if (_slot) {
        _slot->handler = nullptr;
    }
}

bool BasicMethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        // The messenger is told first: if it refuses, the handler stays installed and working.
        if (!_api->set_callback(_messenger, _name.c_str(), nullptr, nullptr)) {
            return false;
        }
        if (_slot) {
            _slot->handler = nullptr;
            _slot.reset();
        }
        return true;
    }
    // Each installation gets its own slot, so emptying the previous one cannot disable the new
    // handler.
    auto slot = std::make_shared<HandlerSlot>(HandlerSlot{std::move(handler)});
    auto box = std::make_unique<HandlerBox>(HandlerBox{_api, slot});
    // The release variant is an optional entry of the API table. If either registration is
    // refused, the unique_ptr frees the box on return.
    if (_api->set_callback_with_release != nullptr) {
        if (!_api->set_callback_with_release(_messenger, _name.c_str(),
                                             &BasicMethodChannel::onMessage, box.get(),
                                             &BasicMethodChannel::releaseBox)) {
            return false;
        }
    } else if (!_api->set_callback(_messenger, _name.c_str(), &BasicMethodChannel::onMessage,
                                   box.get())) {
        return false;
    }
    // A messenger without release keeps the box for good: it is small and stays safe to call.
    box.release();
    // Emptied only after the new registration succeeded, so a failed replacement leaves the old
    // handler in service.
    if (_slot) {
        _slot->handler = nullptr;
    }
    _slot = std::move(slot);
    return true;
}

void BasicMethodChannel::releaseBox(void* userData) {
    delete static_cast<HandlerBox*>(userData);
}

void BasicMethodChannel::onMessage(QuillmereMessenger*, const QuillmereMessage* message,
                                   void* userData) {
    auto* box = static_cast<HandlerBox*>(userData);
    // Made before the handler is looked up, so that an early return or an exception drops the
    // result, whose destructor then abandons the handle. The caller thus gets a reply unless the
    // handler keeps the result for later.
    auto result = std::make_unique<ChannelMethodResult>(box->api, message->response_handle);
    try {
        // Copied: the handler may replace or remove itself while it runs.
        const MethodCallHandler handler = box->slot->handler;
        if (!handler) {
            return;  // the result answers kNoAnswerCode as it goes
        }
        auto call = StandardCodec::decodeMethodCall(bytesOf(message->data, message->size));
        if (!call) {
            result->notImplemented();
            return;
        }
        handler(*call.value, std::move(result));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[Quillmere Engine] Handler of %s failed: %s\n", message->channel,
                     error.what());
    } catch (...) {
        std::fprintf(stderr, "[Quillmere Engine] Handler of %s failed\n", message->channel);
    }
}

bool BasicMethodChannel::invokeMethod(std::string method,
                                      std::optional<codec::EncodableValue> arguments,
                                      AnswerCallback onAnswer) {
    const codec::MethodCall call{std::move(method), std::move(arguments)};
    // Checked before anything is allocated or sent, so a refusal here leaves nothing to undo.
    if (!StandardCodec::isEncodable(call)) {
        return false;
    }
    const std::vector<uint8_t> bytes = StandardCodec::encodeMethodCall(call);
    auto pending = std::make_unique<AnswerCallback>(std::move(onAnswer));
    // The callback stays owned by pending until the send is accepted, so a refusal frees it. This
    // order relies on the messenger never replying inside send, since onReply deletes the same
    // object.
    if (!_api->send(_messenger, _name.c_str(), bytes.data(), bytes.size(),
                    &BasicMethodChannel::onReply, pending.get())) {
        return false;
    }
    pending.release();  // onReply takes it back
    return true;
}

void BasicMethodChannel::onReply(QuillmereReplyStatus status, const uint8_t* data, size_t size,
                                 void* userData) {
    // Owning the callback again frees it even when it throws; a second reply with the same pointer
    // would be a double delete.
    std::unique_ptr<AnswerCallback> onAnswer(static_cast<AnswerCallback*>(userData));
    try {
        // An empty callback is allowed: the call is still sent, and its answer is dropped
        // undecoded.
        if (*onAnswer) {
            (*onAnswer)(answerFromReply(status, bytesOf(data, size)));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[Quillmere Engine] Answer callback failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "[Quillmere Engine] Answer callback failed\n");
    }
}

}  // namespace quillmere::engine
