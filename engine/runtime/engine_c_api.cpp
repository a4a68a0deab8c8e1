// The C interface over the engine's classes. Nothing may throw across it: every entry point
// catches and turns failure into its documented return value.
#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "application_instance.h"
#include "engine.h"
#include "engine_view.h"
#include "messenger.h"
#include "platform/platform_services.h"
#include "project_settings.h"
#include "quillmere_engine.h"
#include "reply_route.h"
#include "view_controller.h"

using quillmere::engine::ApplicationInstance;
using quillmere::engine::Engine;
using quillmere::engine::Messenger;
using quillmere::engine::ProjectSettings;
using quillmere::engine::ViewController;
namespace platform = quillmere::engine::platform;

namespace {

// Flushed at once so that the line is out even if the process ends right afterwards.
void reportError(const std::string& what) {
    std::fprintf(stderr, "[Quillmere Engine] %s\n", what.c_str());
    std::fflush(stderr);
}

// Result is deduced from fallback alone, and the function's return value is converted to it. That
// is why callers cast nullptr to the exact pointer type. An exception is reported and replaced by
// fallback; noexcept means that one thrown while the report itself is built ends the process
// rather than crossing into C.
template <typename Result, typename Function>
Result guarded(const char* operation, Result fallback, Function&& function) noexcept {
    try {
        return function();
    } catch (const std::exception& error) {
        reportError(std::string(operation) + " failed: " + error.what());
    } catch (...) {
        reportError(std::string(operation) + " failed");
    }
    return fallback;
}

// Gives guarded a dummy true to return. The result is dropped, so a failure shows only on stderr.
template <typename Function>
void guardedVoid(const char* operation, Function&& function) noexcept {
    guarded(operation, true, [&] {
        function();
        return true;
    });
}

// Null data gives an empty span whatever the size says: bytes(nullptr, 5) has length 0. The span
// only borrows the caller's buffer, so it has to be copied before the entry point returns.
std::span<const uint8_t> bytes(const uint8_t* data, size_t size) {
    return data != nullptr ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>();
}

// Callers check the handle for null first. True means that the reply was handed to the route, not
// that the sender has received it.
bool sendResponse(QuillmereResponseHandle* handle, QuillmereReplyStatus status, const uint8_t* data,
                  size_t size) {
    // The handle is released whatever happens: the caller gave up its ownership.
    std::unique_ptr<QuillmereResponseHandle> owned(handle);
    const auto payload = bytes(data, size);
    // The payload is copied into its own vector, so the caller may reuse its buffer as soon as the
    // call returns.
    owned->route->post(owned->callId, status, std::vector<uint8_t>(payload.begin(), payload.end()));
    return true;
}

// Filled by position, so the order here has to follow the member order of the struct. It has
// static storage, which lets QuillmereGetMessengerApi hand out its address.
const QuillmereMessengerApi kMessengerApi{
    &QuillmereMessengerSend,
    &QuillmereMessengerSetCallback,
    &QuillmereMessengerSendResponse,
    &QuillmereMessengerAbandonResponse,
    &QuillmereMessengerSetCallbackWithRelease,
};

}  // namespace

extern "C" {

bool QuillmereEnsureApplication(void) {
    return guarded("Creating the application object", false, [] {
        if (!ApplicationInstance::ensure()) {
            reportError("the process has an application object without widgets");
            return false;
        }
        return true;
    });
}

// Blocks until the loop is told to exit: QuillmereQuitEventLoop(3) makes this return 3. The value
// 1 also stands for a missing widget application or an exception, so a host cannot tell these from
// an exit code of 1.
int QuillmereRunEventLoop(void) {
    return guarded("Running the event loop", 1, [] {
        if (!ApplicationInstance::ensure()) {
            return 1;
        }
        return QApplication::exec();
    });
}

// Has an effect only while a loop is running; a call made before exec is not remembered.
void QuillmereQuitEventLoop(int exit_code) {
    guardedVoid("Quitting the event loop", [exit_code] { QCoreApplication::exit(exit_code); });
}

unsigned int QuillmereGetDpiForMonitor(void* monitor) {
    // The suffix makes Result an unsigned int, matching the return type. This value is used only
    // when the lookup throws.
    return guarded("Reading a monitor's DPI", 96U,
                   [monitor] { return platform::dpiForMonitor(monitor); });
}

void* QuillmereGetMonitorForPoint(int x, int y) {
    return guarded("Finding a monitor", static_cast<void*>(nullptr),
                   [x, y] { return platform::monitorForPoint(x, y); });
}

void QuillmereResyncOutputStreams(void) {
    guardedVoid("Resynchronising the output streams", [] { platform::resyncOutputStreams(); });
}

QuillmereViewController* QuillmereViewControllerCreate(int width, int height,
                                                       const QuillmereProjectSettings* settings) {
    return guarded("Creating the view controller", static_cast<QuillmereViewController*>(nullptr),
                   [&]() -> QuillmereViewController* {
                       // The application object has to exist before any widget is constructed, and
                       // the view is one.
                       if (!QuillmereEnsureApplication()) {
                           return nullptr;
                       }
                       std::string error;
                       auto copied = ProjectSettings::fromC(settings, error);
                       std::unique_ptr<ViewController> controller;
                       if (copied) {
                           controller =
                               ViewController::create(width, height, std::move(*copied), error);
                       }
                       // One check covers both steps: if the settings are rejected, controller
                       // stays null and error holds the reason from fromC; otherwise it holds the
                       // one from create.
                       if (!controller) {
                           reportError("Cannot start the engine: " + error);
                           return nullptr;
                       }
                       // Ownership passes to the caller here; without release the controller would
                       // be deleted on return.
                       return controller.release()->handle();
                   });
}

// Takes back the ownership given out by QuillmereViewControllerCreate; the handle is dead
// afterwards.
void QuillmereViewControllerDestroy(QuillmereViewController* controller) {
    guardedVoid("Destroying the view controller",
                [controller] { delete ViewController::fromHandle(controller); });
}

QuillmereEngine* QuillmereViewControllerGetEngine(QuillmereViewController* controller) {
    if (controller == nullptr) {
        return nullptr;
    }
    return ViewController::fromHandle(controller)->engine().handle();
}

QuillmereView* QuillmereViewControllerGetView(QuillmereViewController* controller) {
    if (controller == nullptr) {
        return nullptr;
    }
    // Converted to QWidget* before the cast to the opaque type, because the functions taking a
    // QuillmereView cast straight back to QWidget*. Both directions have to name the same class
    // for the address to stay right.
    QWidget* view = ViewController::fromHandle(controller)->view();
    return reinterpret_cast<QuillmereView*>(view);
}

void QuillmereViewControllerForceRedraw(QuillmereViewController* controller) {
    if (controller == nullptr) {
        return;
    }
    guardedVoid("Redrawing the view", [controller] {
        // The view may be null, and then there is nothing to redraw. Painting happens later from
        // the event loop, so a frame callback set right after this call on the same thread still
        // catches the frame.
        if (auto* view = ViewController::fromHandle(controller)->view()) {
            view->forceRedraw();
        }
    });
}

void* QuillmereViewGetNativeWindow(QuillmereView* view) {
    if (view == nullptr) {
        return nullptr;
    }
    return guarded("Reading the view's native window", static_cast<void*>(nullptr), [view] {
        auto* widget = reinterpret_cast<QWidget*>(view);
        // More than a read: winId creates the native window if the widget does not have one yet.
        return reinterpret_cast<void*>(widget->winId());
    });
}

// The result has to be cast back to QWidget*, not to a derived class. A null view comes back as
// null.
void* QuillmereViewGetWidget(QuillmereView* view) {
    return reinterpret_cast<QWidget*>(view);
}

// Fires once, after the next paint. A null callback cancels the waiting request.
void QuillmereEngineSetNextFrameCallback(QuillmereEngine* engine, QuillmereVoidCallback callback,
                                         void* user_data) {
    if (engine == nullptr) {
        return;
    }
    Engine::fromHandle(engine)->setNextFrameCallback(callback, user_data);
}

// Borrowed: the engine owns this messenger, so it must not be given to QuillmereMessengerDestroy.
QuillmereMessenger* QuillmereEngineGetMessenger(QuillmereEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    return Engine::fromHandle(engine)->messenger().handle();
}

// True means queued, not handled. A channel without a handler is reported later, through reply,
// with the no-handler status. Once the messenger has stopped the result is false and reply is not
// called; a stop after a successful send also drops the waiting reply uncalled.
bool QuillmereMessengerSend(QuillmereMessenger* messenger, const char* channel, const uint8_t* data,
                            size_t size, QuillmereReplyCallback reply, void* user_data) {
    if (messenger == nullptr || channel == nullptr) {
        return false;
    }
    return guarded("Sending a message", false, [&] {
        return Messenger::fromHandle(messenger)->send(channel, bytes(data, size), reply, user_data);
    });
}

// A null callback removes the channel's handler, which succeeds even when none was set or the
// messenger has stopped.
bool QuillmereMessengerSetCallback(QuillmereMessenger* messenger, const char* channel,
                                   QuillmereMessageCallback callback, void* user_data) {
    if (messenger == nullptr || channel == nullptr) {
        return false;
    }
    return guarded("Installing a channel handler", false, [&] {
        return Messenger::fromHandle(messenger)->setCallback(channel, callback, user_data);
    });
}

// Release gets user_data once the handler is replaced, removed or dropped by a stop, but is held
// back while a handler of this messenger is running. If the messenger has already stopped, the new
// handler is refused and its release is not run, so user_data stays with the caller.
bool QuillmereMessengerSetCallbackWithRelease(QuillmereMessenger* messenger, const char* channel,
                                              QuillmereMessageCallback callback, void* user_data,
                                              QuillmereVoidCallback release) {
    if (messenger == nullptr || channel == nullptr) {
        return false;
    }
    return guarded("Installing a channel handler", false, [&] {
        return Messenger::fromHandle(messenger)->setCallback(channel, callback, user_data, release);
    });
}

// Uses up a non-null handle even when the result is false, so it must not be answered again or
// abandoned afterwards. An empty answer still carries the answered status, which sets it apart
// from an abandoned one.
bool QuillmereMessengerSendResponse(QuillmereResponseHandle* handle, const uint8_t* data,
                                    size_t size) {
    if (handle == nullptr) {
        return false;
    }
    return guarded("Answering a message", false,
                   [&] { return sendResponse(handle, QUILLMERE_REPLY_ANSWERED, data, size); });
}

// Takes the same route as an answer, with an empty payload, and uses up the handle too.
void QuillmereMessengerAbandonResponse(QuillmereResponseHandle* handle) {
    if (handle == nullptr) {
        return;
    }
    guardedVoid("Releasing a response",
                [handle] { sendResponse(handle, QUILLMERE_REPLY_ABANDONED, nullptr, 0); });
}

QuillmereMessenger* QuillmereMessengerCreate(void) {
    return guarded("Creating a messenger", static_cast<QuillmereMessenger*>(nullptr),
                   []() -> QuillmereMessenger* {
                       // Messages are dispatched through queued calls, which need an event loop.
                       // Any application object will do, even one without widgets, and none is
                       // created here.
                       if (QCoreApplication::instance() == nullptr) {
                           reportError("a messenger needs the application object");
                           return nullptr;
                       }
                       return (new Messenger())->handle();
                   });
}

// Only for messengers made by QuillmereMessengerCreate; null does nothing. Replies still waiting
// are dropped without being called, and response handles still held elsewhere can be answered
// without reaching the deleted object.
void QuillmereMessengerDestroy(QuillmereMessenger* messenger) {
    guardedVoid("Destroying a messenger", [messenger] { delete Messenger::fromHandle(messenger); });
}

// Every call returns the same table, which the caller must not free.
const QuillmereMessengerApi* QuillmereGetMessengerApi(void) {
    return &kMessengerApi;
}

}  // extern "C"
