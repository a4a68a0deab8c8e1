#include "messenger.h"

#include <QtCore/QMetaObject>

#include "reply_route.h"

namespace quillmere::engine {

Messenger::Messenger() : _route(std::make_shared<ReplyRoute>(this)) {}

Messenger::~Messenger() {
    // Response handles still out there may be answered later, from any thread: they must find
    // nothing to deliver to.
    _route->detach();
}

bool Messenger::send(std::string channel, std::span<const uint8_t> data,
                     QuillmereReplyCallback reply, void* userData) {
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

void Messenger::setCallback(std::string channel, QuillmereMessageCallback callback,
                            void* userData) {
    if (callback == nullptr) {
        _handlers.erase(channel);
        return;
    }
    _handlers[std::move(channel)] = Handler{callback, userData};
}

void Messenger::dispatch(uint64_t callId, const std::string& channel,
                         const std::vector<uint8_t>& data) {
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
    handler.callback(handle(), &message, handler.userData);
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
