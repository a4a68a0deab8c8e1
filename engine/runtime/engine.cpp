#include "engine.h"

#include <QtCore/QMetaObject>

#include <utility>

#include "engine_view.h"
#include "messenger.h"

namespace quillmere::engine {

Engine::Engine(EngineView* view) : _messenger(std::make_unique<Messenger>()) {
    connect(view, &EngineView::framePainted, this, &Engine::onFramePainted);
    // The app lives in the view: once a host has deleted it, nobody is left to answer or to
    // receive answers.
    connect(view, &QObject::destroyed, this, [this] {
        _messenger->stop();
        _nextFrame = FrameCallback{};
    });
}

Engine::~Engine() = default;

void Engine::setNextFrameCallback(QuillmereVoidCallback callback, void* userData) {
    _nextFrame = FrameCallback{callback, userData};
}

void Engine::onFramePainted() {
    if (_nextFrame.callback == nullptr) {
        return;
    }
    // Taken now so that it fires once; run after the paint has finished and reached the window.
    const FrameCallback fire = std::exchange(_nextFrame, FrameCallback{});
    QMetaObject::invokeMethod(
        this, [fire]() { fire.callback(fire.userData); }, Qt::QueuedConnection);
}

QuillmereEngine* Engine::handle() {
    return reinterpret_cast<QuillmereEngine*>(this);
}

Engine* Engine::fromHandle(QuillmereEngine* handle) {
    return reinterpret_cast<Engine*>(handle);
}

}  // namespace quillmere::engine
