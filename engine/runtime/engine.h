/*
 * Ties a view to a messenger and to one pending frame callback, and converts itself to and from
 * the opaque handle that the C interface passes around.
 */
#pragma once

#include <QtCore/QObject>

#include <memory>

#include "quillmere_engine.h"

namespace quillmere::engine {

class EngineView;
class Messenger;

// One running engine: its messenger and the frame notifications of its view.
class Engine : public QObject {
public:
    explicit Engine(EngineView* view);
    ~Engine() override;

    Messenger& messenger() { return *_messenger; }
    void setNextFrameCallback(QuillmereVoidCallback callback, void* userData);

    QuillmereEngine* handle();
    static Engine* fromHandle(QuillmereEngine* handle);

private:
    struct FrameCallback {
        QuillmereVoidCallback callback = nullptr;
        void* userData = nullptr;
    };

    void onFramePainted();

    std::unique_ptr<Messenger> _messenger;
    // A single slot: a new request replaces one that has not fired yet.
    FrameCallback _nextFrame;
};

}  // namespace quillmere::engine
