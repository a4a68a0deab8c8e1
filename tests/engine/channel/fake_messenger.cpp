/*
 * Plays the engine's messenger with queues in memory. A sent message waits until step() hands it
 * to the handler of its channel; the answer comes back through a response handle, is queued as a
 * reply, and reaches the sender's callback in a later step. A mutex guards the queues, so answers
 * may come from other threads, while callbacks run without the lock on the thread that calls
 * run(). Handlers that were replaced or removed are kept aside until none is running and are then
 * released.
 */
#include "fake_messenger.h"

#include <memory>
#include <utility>

// The fake's response handle: which messenger and call it answers.
struct QuillmereResponseHandle {
    // Created in step() for each delivery to a handler and deleted by sendResponse or
    // abandonResponse, so exactly one of them may be called, once.
    quillmere::engine::test_support::FakeMessenger* messenger;
    uint64_t callId;
};

namespace quillmere::engine::test_support {

FakeMessenger::FakeMessenger() = default;
// Retires the handlers that are still registered so that their release functions run too. Calls
// still waiting get no reply.
FakeMessenger::~FakeMessenger() {
    for (const auto& [channel, handler] : _handlers) {
        _retired.push_back(handler);
    }
    _handlers.clear();
    releaseRetired();
}

const QuillmereMessengerApi* FakeMessenger::api() {
    // Static, so the pointer stays valid for as long as a channel may keep it. The entries are
    // matched to the struct by position.
    static const QuillmereMessengerApi table{
        &FakeMessenger::send, &FakeMessenger::setCallback, &FakeMessenger::sendResponse,
        &FakeMessenger::abandonResponse, &FakeMessenger::setCallbackWithRelease};
    return &table;
}

const QuillmereMessengerApi* FakeMessenger::apiWithoutRelease() {
    static const QuillmereMessengerApi table{&FakeMessenger::send, &FakeMessenger::setCallback,
                                             &FakeMessenger::sendResponse,
                                             &FakeMessenger::abandonResponse, nullptr};
    return &table;
}

FakeMessenger* FakeMessenger::from(QuillmereMessenger* messenger) {
    return reinterpret_cast<FakeMessenger*>(messenger);
}

bool FakeMessenger::send(QuillmereMessenger* messenger, const char* channel, const uint8_t* data,
                         size_t size, QuillmereReplyCallback reply, void* userData) {
    FakeMessenger* self = from(messenger);
    // Refuses before anything is stored, so the reply callback of a refused call never runs.
    if (!self->accepting || channel == nullptr) {
        return false;
    }
    std::lock_guard lock(self->_mutex);
    const uint64_t callId = self->_nextCallId++;
    self->_pending[callId] = Pending{reply, userData};
    // Copies the bytes, so the sender's buffer may go once this returns.
    self->_messages.push_back(Message{
        callId, channel,
        data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>()});
    return true;
}

bool FakeMessenger::setCallback(QuillmereMessenger* messenger, const char* channel,
                                QuillmereMessageCallback callback, void* userData) {
    return setCallbackWithRelease(messenger, channel, callback, userData, nullptr);
}

// A null callback removes the handler without setting another, and succeeds even if there was
// none.
bool FakeMessenger::setCallbackWithRelease(QuillmereMessenger* messenger, const char* channel,
                                           QuillmereMessageCallback callback, void* userData,
                                           QuillmereVoidCallback release) {
    FakeMessenger* self = from(messenger);
    {
        std::lock_guard lock(self->_mutex);
        const auto found = self->_handlers.find(channel);
        if (found != self->_handlers.end()) {
            self->_retired.push_back(found->second);
            self->_handlers.erase(found);
        }
        if (callback != nullptr) {
            self->_handlers[channel] = Handler{callback, userData, release};
        }
    }
    self->releaseRetired();
    return true;
}

void FakeMessenger::releaseRetired() {
    std::vector<Handler> retired;
    {
        std::lock_guard lock(_mutex);
        // The running handler may be among the retired ones, so all of them wait; step() tries
        // again when it has returned.
        if (_handlerRunning) {
            return;
        }
        // Taken out under the lock but released outside it, so a release function may call the
        // messenger again.
        retired.swap(_retired);
    }
    for (const Handler& handler : retired) {
        if (handler.release != nullptr) {
            ++released;
            handler.release(handler.userData);
        }
    }
}

bool FakeMessenger::sendResponse(QuillmereResponseHandle* handle, const uint8_t* data,
                                 size_t size) {
    std::unique_ptr<QuillmereResponseHandle> owned(handle);
    owned->messenger->queueReply(owned->callId, QUILLMERE_REPLY_ANSWERED,
                                 std::vector<uint8_t>(data, data + size));
    return true;
}

void FakeMessenger::abandonResponse(QuillmereResponseHandle* handle) {
    std::unique_ptr<QuillmereResponseHandle> owned(handle);
    owned->messenger->queueReply(owned->callId, QUILLMERE_REPLY_ABANDONED, {});
}

void FakeMessenger::queueReply(uint64_t callId, QuillmereReplyStatus status,
                               std::vector<uint8_t> data) {
    std::lock_guard lock(_mutex);
    // Counts answers handed in, not answers delivered to the sender.
    --_openResponses;
    _replies.push_back(Reply{callId, status, std::move(data)});
}

// Does not see a handler that has kept its handle to answer later; openResponses() counts those.
bool FakeMessenger::busy() {
    std::lock_guard lock(_mutex);
    return !_messages.empty() || !_replies.empty();
}

size_t FakeMessenger::openResponses() {
    std::lock_guard lock(_mutex);
    return _openResponses;
}

void FakeMessenger::run() {
    while (step()) {
    }
}

// Does one piece of work, replies before messages, and returns false when both queues are empty.
bool FakeMessenger::step() {
    std::unique_lock lock(_mutex);
    if (!_replies.empty()) {
        Reply reply = std::move(_replies.front());
        _replies.pop_front();
        const auto found = _pending.find(reply.callId);
        if (found == _pending.end()) {
            return true;
        }
        const Pending pending = found->second;
        // Removed before the callback runs, so a call gets at most one reply.
        _pending.erase(found);
        lock.unlock();
        if (pending.callback != nullptr) {
            pending.callback(reply.status, reply.data.data(), reply.data.size(), pending.userData);
        }
        return true;
    }
    if (_messages.empty()) {
        return false;
    }
    Message message = std::move(_messages.front());
    _messages.pop_front();
    const auto found = _handlers.find(message.channel);
    if (found == _handlers.end()) {
        // Queued directly and not through queueReply, because no response was opened that could be
        // counted down.
        _replies.push_back(Reply{message.callId, QUILLMERE_REPLY_NO_HANDLER, {}});
        return true;
    }
    // A copy, since the handler may replace itself and so erase its entry in the map.
    const Handler handler = found->second;
    ++_openResponses;
    _handlerRunning = true;
    lock.unlock();
    // Points into the local message, so its name and bytes are valid only during the callback.
    const QuillmereMessage delivered{message.channel.c_str(), message.data.data(),
                                     message.data.size(),
                                     new QuillmereResponseHandle{this, message.callId}};
    handler.callback(handle(), &delivered, handler.userData);
    {
        // Has to be cleared first, or releaseRetired() would return without releasing anything.
        std::lock_guard relock(_mutex);
        _handlerRunning = false;
    }
    releaseRetired();
    return true;
}

}  // namespace quillmere::engine::test_support
