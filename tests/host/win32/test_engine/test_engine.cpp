// A small engine behind the engine's C interface for testing the Windows host under Wine,
// where the Qt engine is not available: its view is a plain Win32 child window, it "draws" a
// frame whenever asked (also while hidden), it loads the app module and calls its entry
// function, and it carries messages between the app module and the host's channel handlers.
// Everything it does is logged to standard error with the prefix "[TestEngine] ".

#include <windows.h>

#include <shellscalingapi.h>

#include <quillmere_engine.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kViewClassName[] = L"QuillmereTestEngineView";
constexpr UINT kFrameMessage = WM_APP + 1;
// This and kReplyMessage carry a heap object in lParam that the receiver must delete. They have
// neighbouring numbers so that DestroyController can fetch both as one range, without the frame
// message.
constexpr UINT kDeliverMessage = WM_APP + 2;
constexpr UINT kReplyMessage = WM_APP + 3;
constexpr COLORREF kViewColour = RGB(0x08, 0x08, 0x1A);

void Log(const std::string& text) {
    std::fprintf(stderr, "[TestEngine] %s\n", text.c_str());
    std::fflush(stderr);
}

std::wstring Widen(const std::string& utf8) {
    // The length -1 makes the count include the terminating zero, so "data" gives 5 and the result
    // is cut to 4 below. A count of 0 means that the conversion failed.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), size);
    wide.resize(static_cast<size_t>(size - 1));
    return wide;
}

std::wstring ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    // Cuts at the last separator: C:\app\host.exe becomes C:\app.
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring ResolvePath(const std::string& path) {
    std::wstring wide = Widen(path);
    // A drive letter with a colon or a leading backslash counts as absolute, and other paths are
    // taken relative to the executable's folder, not the current directory. The size check comes
    // first so that both indexes exist.
    const bool absolute = wide.size() > 2 && (wide[1] == L':' || wide[0] == L'\\');
    return absolute ? wide : ExecutableFolder() + L"\\" + wide;
}

// Where answers go: the view window while the engine runs, nowhere after it stopped.
struct Mailbox {
    // Held while target is checked and while a message is posted to it. Once DestroyController has
    // cleared target under this lock, nothing more can be queued, so its sweep of the queue misses
    // no message.
    std::mutex mutex;
    HWND target = nullptr;
};

// An answer on its way through the message queue. It holds its own copy of the bytes, because the
// sender's buffer may be gone by the time it is delivered.
struct Reply {
    QuillmereReplyStatus status;
    std::vector<uint8_t> data;
    QuillmereReplyCallback callback;
    void* userData;
};

// A message on its way to its handler, with channel and bytes copied so that the sender may drop
// its buffers as soon as the send returns.
struct PendingMessage {
    std::string channel;
    std::vector<uint8_t> data;
    QuillmereReplyCallback reply;
    void* userData;
};

// Queues an answer for the view's thread. Returns false when the engine has stopped or the post
// fails; the answer is then deleted and its callback does not run.
bool PostReply(const std::shared_ptr<Mailbox>& mailbox, std::unique_ptr<Reply> reply) {
    std::lock_guard lock(mailbox->mutex);
    if (!mailbox->target) {
        return false;
    }
    if (!PostMessageW(mailbox->target, kReplyMessage, 0, reinterpret_cast<LPARAM>(reply.get()))) {
        return false;
    }
    // From here on the queued message owns the object. Letting go earlier would leak it on a
    // failed post; not letting go would free it before the window reads it.
    reply.release();
    return true;
}

}  // namespace

// The right to answer one delivered message. Sending or abandoning the response deletes it, so it
// can be used once. It shares the mailbox because it may outlive the engine, in which case the
// answer is dropped.
struct QuillmereResponseHandle {
    std::shared_ptr<Mailbox> mailbox;
    QuillmereReplyCallback reply;
    void* userData;
};

struct QuillmereMessenger {
    struct Handler {
        QuillmereMessageCallback callback;
        void* userData;
        QuillmereVoidCallback release;
    };
    // Not covered by the mailbox lock, so handlers should be set on the thread that runs the
    // view's messages, where they are also looked up.
    std::map<std::string, Handler> handlers;

    // Gives every handler's data back, once the messenger no longer uses it.
    void releaseAll() {
        std::map<std::string, Handler> released;
        // The map is emptied before the first release runs, so a release function that calls back
        // into the messenger does not change the map being walked.
        released.swap(handlers);
        for (auto& [channel, handler] : released) {
            if (handler.release) {
                handler.release(handler.userData);
            }
        }
    }
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
};

struct QuillmereEngine {
    QuillmereMessenger messenger;
    // Runs for one frame only and is cleared before it is called.
    QuillmereVoidCallback nextFrameCallback = nullptr;
    void* nextFrameUserData = nullptr;
    int frames = 0;
};

struct QuillmereView {
    HWND window = nullptr;
};

// Owns everything behind one view. The window keeps a pointer to the engine inside it, and the app
// module is given pointers into its strings, so it must stay at one address until it is destroyed.
struct QuillmereViewController {
    QuillmereEngine engine;
    QuillmereView view;
    HMODULE appModule = nullptr;
    std::string assetsPath;
    std::vector<std::string> arguments;
    std::vector<const char*> argumentPointers;
    QuillmereAppInterface appInterface{};
};

namespace {

// Counts a frame and runs the waiting callback, if there is one. Both painting and a requested
// redraw end up here, so whichever comes first uses up the callback.
void DrawFrame(QuillmereEngine* engine, HWND view) {
    ++engine->frames;
    QuillmereVoidCallback callback = engine->nextFrameCallback;
    void* userData = engine->nextFrameUserData;
    // Cleared before the call so that the callback can register itself again for the next frame;
    // clearing afterwards would wipe out that new registration.
    engine->nextFrameCallback = nullptr;
    engine->nextFrameUserData = nullptr;
    if (callback) {
        callback(userData);
        // Looked up after the callback, so the log shows the effect the callback had on the
        // top-level window, with its rectangle as left, top, width and height.
        HWND topLevel = GetAncestor(view, GA_ROOT);
        const bool visible = IsWindowVisible(topLevel) != FALSE;
        RECT frame{};
        GetWindowRect(topLevel, &frame);
        Log("top-level window rect: " + std::to_string(frame.left) + "," +
            std::to_string(frame.top) + "," + std::to_string(frame.right - frame.left) + "," +
            std::to_string(frame.bottom - frame.top));
        Log("frame " + std::to_string(engine->frames) + " drawn; next-frame callback ran; " +
            "top-level window visible: " + (visible ? "yes" : "no"));
    }
}

// Hands a queued message to the handler of its channel. Without a handler the sender gets its
// answer at once, with the no-handler status and no data.
void Deliver(QuillmereEngine* engine, std::unique_ptr<PendingMessage> message) {
    QuillmereMessenger& messenger = engine->messenger;
    auto handler = messenger.handlers.find(message->channel);
    if (handler == messenger.handlers.end()) {
        if (message->reply) {
            message->reply(QUILLMERE_REPLY_NO_HANDLER, nullptr, 0, message->userData);
        }
        return;
    }
    // Ownership passes to the handler, which may answer during the call or later. The handle is
    // freed only by sending or abandoning the response.
    auto* handle =
        new QuillmereResponseHandle{messenger.mailbox, message->reply, message->userData};
    // Points into the pending message, which is deleted when this function returns, so a handler
    // that answers later must copy the channel and bytes it needs.
    const QuillmereMessage delivered{message->channel.c_str(),
                                     message->data.empty() ? nullptr : message->data.data(),
                                     message->data.size(), handle};
    handler->second.callback(&messenger, &delivered, handler->second.userData);
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Still null for messages that arrive while the window is being created, hence the checks
    // before each use.
    auto* engine = reinterpret_cast<QuillmereEngine*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            HBRUSH brush = CreateSolidBrush(kViewColour);
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &paint);
            // The frame follows EndPaint, so the callback does not run in the middle of a paint.
            if (engine) {
                DrawFrame(engine, hwnd);
            }
            return 0;
        }
        case kFrameMessage:
            if (engine) {
                DrawFrame(engine, hwnd);
            }
            return 0;
        case kDeliverMessage: {
            // Taken over before the engine check, so the message is freed even when it cannot be
            // delivered.
            std::unique_ptr<PendingMessage> pending(reinterpret_cast<PendingMessage*>(lparam));
            if (engine) {
                Deliver(engine, std::move(pending));
            }
            return 0;
        }
        case kReplyMessage: {
            // Needs no engine: the answer carries its own callback and user data.
            std::unique_ptr<Reply> reply(reinterpret_cast<Reply*>(lparam));
            if (reply->callback) {
                reply->callback(reply->status, reply->data.empty() ? nullptr : reply->data.data(),
                                reply->data.size(), reply->userData);
            }
            return 0;
        }
        case WM_SETFOCUS:
            Log("view has the focus");
            return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND CreateView(QuillmereEngine* engine, int width, int height) {
    // The class is registered once per process, on the first call, and later views reuse it. A
    // failed registration is remembered too, so later calls also return null.
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ViewProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kViewClassName;
        return RegisterClassW(&windowClass);
    }();
    if (!registered) {
        return nullptr;
    }
    // Parked under the message-only window until the host adopts it.
    HWND view =
        CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                        width, height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (view) {
        SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
    }
    return view;
}

// Stops the engine in a fixed order. Handlers are released first, the mailbox is closed, the queue
// is emptied, and only then do the window, the app module and the controller go. The window must
// go before the controller because it points to the engine inside it.
void DestroyController(QuillmereViewController* controller) {
    controller->engine.messenger.releaseAll();
    {
        std::lock_guard lock(controller->engine.messenger.mailbox->mutex);
        controller->engine.messenger.mailbox->target = nullptr;
    }
    if (controller->view.window) {
        MSG pending;
        // Destroying the window would discard these messages together with the only pointers to
        // their heap objects. They are deleted here unprocessed, so their reply callbacks do not
        // run.
        while (PeekMessageW(&pending, controller->view.window, kDeliverMessage, kReplyMessage,
                            PM_REMOVE)) {
            if (pending.message == kDeliverMessage) {
                delete reinterpret_cast<PendingMessage*>(pending.lParam);
            } else if (pending.message == kReplyMessage) {
                delete reinterpret_cast<Reply*>(pending.lParam);
            }
        }
        DestroyWindow(controller->view.window);
    }
    // Unloaded after the handlers were released, because their release functions may be code in
    // this module.
    if (controller->appModule) {
        FreeLibrary(controller->appModule);
    }
    delete controller;
}

}  // namespace

extern "C" {

bool QuillmereEnsureApplication(void) {
    return true;
}

int QuillmereRunEventLoop(void) {
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 for an error, so the loop ends on either.
    // After a quit, wParam holds the exit code.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void QuillmereQuitEventLoop(int exit_code) {
    // The quit message goes to the calling thread's queue, so this must be called on the thread
    // that runs the loop.
    PostQuitMessage(exit_code);
}

unsigned int QuillmereGetDpiForMonitor(void* monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (FAILED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) ||
        dpiX == 0) {
        // 96 is the DPI of an unscaled display, used when the monitor cannot be queried.
        return 96;
    }
    return dpiX;
}

void* QuillmereGetMonitorForPoint(int x, int y) {
    // A point outside the desktop still gives the nearest monitor instead of null.
    return MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
}

void QuillmereResyncOutputStreams(void) {
    Log("output streams resynchronised");
}

// Loads the app module, creates the view and runs the module's entry function before returning. On
// failure it returns null after undoing the steps already taken: before the view exists that means
// unloading the module, afterwards the full DestroyController.
QuillmereViewController* QuillmereViewControllerCreate(int width, int height,
                                                       const QuillmereProjectSettings* settings) {
    if (!settings || !settings->app_library_path) {
        std::fprintf(stderr, "[TestEngine] no app module given\n");
        return nullptr;
    }
    auto controller = std::make_unique<QuillmereViewController>();
    const std::wstring libraryPath = ResolvePath(settings->app_library_path);
    controller->appModule = LoadLibraryW(libraryPath.c_str());
    if (!controller->appModule) {
        Log(std::string("cannot load the app module ") + settings->app_library_path);
        return nullptr;
    }
    // A null and an empty entry name both select the default.
    const char* entryName = settings->entry_point && *settings->entry_point
                                ? settings->entry_point
                                : QUILLMERE_APP_DEFAULT_ENTRY_POINT;
    auto entry = reinterpret_cast<QuillmereAppEntryFunction>(
        reinterpret_cast<void*>(GetProcAddress(controller->appModule, entryName)));
    if (!entry) {
        Log(std::string("the app module has no entry function ") + entryName);
        FreeLibrary(controller->appModule);
        return nullptr;
    }

    controller->view.window = CreateView(&controller->engine, width, height);
    if (!controller->view.window) {
        Log("cannot create the view");
        FreeLibrary(controller->appModule);
        return nullptr;
    }
    // Opened before the entry function runs, so the app module can already send from there. Such
    // messages wait in the queue until the host pumps, which gives it time to register its
    // handlers.
    controller->engine.messenger.mailbox->target = controller->view.window;
    Log("view created " + std::to_string(width) + "x" + std::to_string(height));

    for (int i = 0; i < settings->entry_argument_count; ++i) {
        controller->arguments.emplace_back(settings->entry_arguments[i]);
    }
    // A separate loop, because adding to the vector can move the strings, and pointers taken while
    // it was still growing would then dangle.
    for (const std::string& argument : controller->arguments) {
        controller->argumentPointers.push_back(argument.c_str());
    }
    // Ends the list with a null as C programs expect of argv, and argc does not count it: two
    // arguments give three pointers and an argc of 2.
    controller->argumentPointers.push_back(nullptr);
    controller->assetsPath = settings->assets_path ? settings->assets_path : "";

    QuillmereAppInterface& app = controller->appInterface;
    app.messenger = &controller->engine.messenger;
    app.messenger_api = QuillmereGetMessengerApi();
    app.root_view = controller->view.window;
    app.argc = static_cast<int>(controller->arguments.size());
    app.argv = controller->argumentPointers.data();
    app.assets_path = controller->assetsPath.c_str();
    const int started = entry(&app);
    if (started != 0) {
        Log("the app module did not start: " + std::to_string(started));
        std::fprintf(stderr, "[TestEngine] engine start failed\n");
        // DestroyController deletes the controller itself, so the unique_ptr must give it up first
        // to avoid a second delete.
        DestroyController(controller.release());
        return nullptr;
    }
    return controller.release();
}

void QuillmereViewControllerDestroy(QuillmereViewController* controller) {
    if (!controller) {
        return;
    }
    Log("view controller destroyed");
    DestroyController(controller);
}

QuillmereEngine* QuillmereViewControllerGetEngine(QuillmereViewController* controller) {
    return controller ? &controller->engine : nullptr;
}

QuillmereView* QuillmereViewControllerGetView(QuillmereViewController* controller) {
    return controller ? &controller->view : nullptr;
}

void QuillmereViewControllerForceRedraw(QuillmereViewController* controller) {
    if (controller) {
        // Posted, not drawn in place, so the callback runs later from the message loop. It also
        // works while the window is hidden, when no paint message would come.
        PostMessageW(controller->view.window, kFrameMessage, 0, 0);
    }
}

void* QuillmereViewGetNativeWindow(QuillmereView* view) {
    return view ? view->window : nullptr;
}

void* QuillmereViewGetWidget(QuillmereView*) {
    return nullptr;
}

void QuillmereEngineSetNextFrameCallback(QuillmereEngine* engine, QuillmereVoidCallback callback,
                                         void* user_data) {
    if (engine) {
        // Replaces a callback that has not run yet; a null callback cancels it.
        engine->nextFrameCallback = callback;
        engine->nextFrameUserData = user_data;
    }
}

QuillmereMessenger* QuillmereEngineGetMessenger(QuillmereEngine* engine) {
    return engine ? &engine->messenger : nullptr;
}

// Queues a message for the view's thread. True means queued, not handled: a missing handler is
// reported later through the reply. On false the reply callback does not run.
bool QuillmereMessengerSend(QuillmereMessenger* messenger, const char* channel, const uint8_t* data,
                            size_t size, QuillmereReplyCallback reply, void* user_data) {
    if (!messenger || !channel) {
        return false;
    }
    auto pending = std::make_unique<PendingMessage>();
    pending->channel = channel;
    if (data && size > 0) {
        pending->data.assign(data, data + size);
    }
    pending->reply = reply;
    pending->userData = user_data;
    std::lock_guard lock(messenger->mailbox->mutex);
    // The lock is still held here, so the engine cannot close the mailbox between the check and
    // the post.
    if (!messenger->mailbox->target || !PostMessageW(messenger->mailbox->target, kDeliverMessage, 0,
                                                     reinterpret_cast<LPARAM>(pending.get()))) {
        return false;
    }
    pending.release();
    return true;
}

// Sets, replaces or, with a null callback, removes the handler of a channel. A release function is
// kept only together with a callback, so when removing, the one passed in is neither stored nor
// called.
bool QuillmereMessengerSetCallbackWithRelease(QuillmereMessenger* messenger, const char* channel,
                                              QuillmereMessageCallback callback, void* user_data,
                                              QuillmereVoidCallback release) {
    if (!messenger || !channel) {
        return false;
    }
    QuillmereMessenger::Handler previous{};
    auto existing = messenger->handlers.find(channel);
    if (existing != messenger->handlers.end()) {
        previous = existing->second;
        messenger->handlers.erase(existing);
    }
    if (callback) {
        messenger->handlers[channel] = {callback, user_data, release};
    }
    // The old handler's data is given back last, when the map is already in its final state, so
    // the release function may use the messenger again.
    if (previous.release) {
        previous.release(previous.userData);
    }
    return true;
}

bool QuillmereMessengerSetCallback(QuillmereMessenger* messenger, const char* channel,
                                   QuillmereMessageCallback callback, void* user_data) {
    // Without a release function, user_data stays with the caller, who must keep it alive while
    // the handler is set.
    return QuillmereMessengerSetCallbackWithRelease(messenger, channel, callback, user_data,
                                                    nullptr);
}

bool QuillmereMessengerSendResponse(QuillmereResponseHandle* handle, const uint8_t* data,
                                    size_t size) {
    if (!handle) {
        return false;
    }
    // Takes over the handle, which is deleted on return; the caller must not use it again.
    std::unique_ptr<QuillmereResponseHandle> owned(handle);
    auto reply = std::make_unique<Reply>();
    reply->status = QUILLMERE_REPLY_ANSWERED;
    if (data && size > 0) {
        reply->data.assign(data, data + size);
    }
    reply->callback = owned->reply;
    reply->userData = owned->userData;
    // The result is ignored: this function returns true for any non-null handle, even if the
    // engine has stopped and the answer is dropped.
    PostReply(owned->mailbox, std::move(reply));
    return true;
}

void QuillmereMessengerAbandonResponse(QuillmereResponseHandle* handle) {
    if (!handle) {
        return;
    }
    std::unique_ptr<QuillmereResponseHandle> owned(handle);
    auto reply = std::make_unique<Reply>();
    // Uses the same queue as a real answer, so the sender still hears back, with this status and
    // no data.
    reply->status = QUILLMERE_REPLY_ABANDONED;
    reply->callback = owned->reply;
    reply->userData = owned->userData;
    PostReply(owned->mailbox, std::move(reply));
}

const QuillmereMessengerApi* QuillmereGetMessengerApi(void) {
    // The functions are matched to the table's members by position, so their order must follow the
    // declaration. Being static, the table stays valid for callers that keep the pointer.
    static const QuillmereMessengerApi api{
        QuillmereMessengerSend, QuillmereMessengerSetCallback, QuillmereMessengerSendResponse,
        QuillmereMessengerAbandonResponse, QuillmereMessengerSetCallbackWithRelease};
    return &api;
}

}  // extern "C"
