#include "messenger.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <utility>

#include "reply_route.h"

namespace quillmere::engine {

Messenger::Messenger() : _route(std::make_shared<ReplyRoute>(this)) {}

Messenger::~Messenger() {
    // Response handles still out there may be answered later, from any thread: they must find
    // nothing to deliver to.
    _route->detach();
    // Destroyed from inside a handler, the running handler's data stays unreleased.
    stop();
}

bool Messenger::send(std::string channel, std::span<const uint8_t> data,
                     QuillmereReplyCallback reply, void* userData) {
    if (_stopped) {
        return false;
    }
    const uint64_t callId = _nextCallId++;
    _pending.emplace(callId, PendingReply{reply, userData});
    // The handler never runs inside send: senders can rely on getting the answer later.
    QMetaObject::invokeMethod(
        this,
        [this, callId, channel = std::move(channel),
         bytes = std::vector<uint8_t>(data.begin(), data.end())]() {
            dispatch(callId, channel, bytes);
        },
        Qt::QueuedConnection);
    return true;
}

bool Messenger::setCallback(std::string channel, QuillmereMessageCallback callback, void* userData,
                            QuillmereVoidCallback release) {
    if (callback != nullptr && _stopped) {
        return false;
    }
    const auto found = _handlers.find(channel);
    if (found != _handlers.end()) {
        retire(found->second);
        _handlers.erase(found);
    }
    if (callback != nullptr) {
        _handlers.emplace(std::move(channel), Handler{callback, userData, release});
    }
    releaseRetired();
    return true;
}

void Messenger::retire(const Handler& handler) {
    if (handler.release != nullptr) {
        _retired.push_back(handler);
    }
}

void Messenger::releaseRetired() {
    if (_runningHandlers > 0) {
        return;
    }
    for (const Handler& handler : std::exchange(_retired, {})) {
        handler.release(handler.userData);
    }
}

void Messenger::stop() {
    _stopped = true;
    for (const auto& [channel, handler] : _handlers) {
        retire(handler);
    }
    _handlers.clear();
    _pending.clear();
    releaseRetired();
}

void Messenger::dispatch(uint64_t callId, const std::string& channel,
                         const std::vector<uint8_t>& data) {
    if (_stopped) {
        return;
    }
    const auto found = _handlers.find(channel);
    if (found == _handlers.end()) {
        deliverReply(callId, QUILLMERE_REPLY_NO_HANDLER, {});
        return;
    }
    // Copied: the handler may replace itself while it runs.
    const Handler handler = found->second;
    auto* response = new QuillmereResponseHandle{_route, callId};
    const QuillmereMessage message{channel.c_str(), data.empty() ? nullptr : data.data(),
                                   data.size(), response};
    // A handler may destroy the engine it runs in; then nothing of this object is touched again.
    QPointer<Messenger> alive(this);
    ++_runningHandlers;
    handler.callback(handle(), &message, handler.userData);
    if (alive.isNull()) {
        return;
    }
    --_runningHandlers;
    releaseRetired();
}

void Messenger::deliverReply(uint64_t callId, QuillmereReplyStatus status,
                             const std::vector<uint8_t>& data) {
    const auto found = _pending.find(callId);
    if (found == _pending.end()) {
        return;
    }
    const PendingReply pending = found->second;
    _pending.erase(found);
    if (pending.callback != nullptr) {
        pending.callback(status, data.empty() ? nullptr : data.data(), data.size(),
                         pending.userData);
    }
}

QuillmereMessenger* Messenger::handle() {
    return reinterpret_cast<QuillmereMessenger*>(this);
}

Messenger* Messenger::fromHandle(QuillmereMessenger* handle) {
    return reinterpret_cast<Messenger*>(handle);
}

}  // namespace quillmere::engine
