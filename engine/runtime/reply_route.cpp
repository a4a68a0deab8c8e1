#include "reply_route.h"

#include <QtCore/QMetaObject>

#include "messenger.h"

namespace quillmere::engine {

ReplyRoute::ReplyRoute(Messenger* messenger) : _messenger(messenger) {}

void ReplyRoute::post(uint64_t callId, QuillmereReplyStatus status, std::vector<uint8_t> data) {
    std::lock_guard lock(_mutex);
    if (_messenger == nullptr) {
        return;
    }
    // Holding the lock keeps the messenger alive until the event is queued; Qt drops queued
    // events of an object that is deleted later.
    QMetaObject::invokeMethod(
        _messenger,
        [messenger = _messenger, callId, status, data = std::move(data)]() {
            messenger->deliverReply(callId, status, data);
        },
        Qt::QueuedConnection);
}

void ReplyRoute::detach() {
    std::lock_guard lock(_mutex);
    _messenger = nullptr;
}

}  // namespace quillmere::engine
