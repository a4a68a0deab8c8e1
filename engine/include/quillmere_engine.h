/*
 * Quillmere UI engine: the plain C interface between the engine, the host program and the
 * app module. Only C types cross it and no exception ever does; failures are reported by
 * return value (NULL, false, 0).
 *
 * Threads: every function must be called on the UI thread (the thread that created the first
 * view controller and runs the event loop) unless its comment says otherwise. Callbacks into
 * the host and the app module always run on the UI thread.
 */
#ifndef QUILLMERE_ENGINE_H
#define QUILLMERE_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(QUILLMERE_ENGINE_BUILDING)
#define QUILLMERE_ENGINE_EXPORT __declspec(dllexport)
#elif defined(QUILLMERE_ENGINE_STATIC)
#define QUILLMERE_ENGINE_EXPORT
#else
#define QUILLMERE_ENGINE_EXPORT __declspec(dllimport)
#endif
/* For the app module's entry function. */
#define QUILLMERE_APP_EXPORT __declspec(dllexport)
#else
#define QUILLMERE_ENGINE_EXPORT __attribute__((visibility("default")))
#define QUILLMERE_APP_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

/* Opaque handles. The engine and the view belong to their view controller and live exactly
 * as long as it does; the messenger belongs to the engine. */
typedef struct QuillmereViewController QuillmereViewController;
typedef struct QuillmereEngine QuillmereEngine;
typedef struct QuillmereView QuillmereView;
typedef struct QuillmereMessenger QuillmereMessenger;
typedef struct QuillmereResponseHandle QuillmereResponseHandle;

/* The entry function the app module exports when the settings name none. */
#define QUILLMERE_APP_DEFAULT_ENTRY_POINT "quillmere_app_main"

/* Engine start-up settings. Strings are UTF-8 and copied by the engine during
 * QuillmereViewControllerCreate; the caller keeps ownership. Relative paths are resolved
 * against the folder of the running executable. */
typedef struct QuillmereProjectSettings {
    /* Folder of the engine's assets (images, fonts). May be NULL. */
    const char* assets_path;
    /* Accepted for compatibility; this engine needs no ICU data file. May be NULL. */
    const char* icu_data_path;
    /* The app module (shared library) to load. Required. */
    const char* app_library_path;
    /* Name of the app module's entry function; NULL or "" selects
     * QUILLMERE_APP_DEFAULT_ENTRY_POINT. */
    const char* entry_point;
    /* Arguments handed to the app module, in order; entries may be "" but not NULL. */
    int entry_argument_count;
    const char* const* entry_arguments;
} QuillmereProjectSettings;

/* ---- Process-wide ---------------------------------------------------------------------- */

/* Makes sure the toolkit's application object exists (creates it on first use; an
 * application object the host created itself is kept). Called implicitly by
 * QuillmereViewControllerCreate. Returns false when none could be created. */
QUILLMERE_ENGINE_EXPORT bool QuillmereEnsureApplication(void);

/* Runs the engine's event loop until QuillmereQuitEventLoop, the app module's own end of the
 * run, or (Windows) the thread's quit message; returns its exit code (0 after a quit message).
 * On Windows it is the thread's message loop: it translates and dispatches the messages of
 * every window of the thread, the host's included. */
QUILLMERE_ENGINE_EXPORT int QuillmereRunEventLoop(void);
QUILLMERE_ENGINE_EXPORT void QuillmereQuitEventLoop(int exit_code);

/* The DPI of a monitor: 96 at 100 % scaling, 144 at 150 %. `monitor` is an HMONITOR on
 * Windows; on Linux a QScreen* (NULL = the primary screen). Returns 96 when unknown. */
QUILLMERE_ENGINE_EXPORT unsigned int QuillmereGetDpiForMonitor(void* monitor);

/* The monitor nearest to a point in desktop coordinates, for QuillmereGetDpiForMonitor:
 * an HMONITOR on Windows, a QScreen* on Linux. */
QUILLMERE_ENGINE_EXPORT void* QuillmereGetMonitorForPoint(int x, int y);

/* Re-attaches the engine's standard output and error streams to the process's current
 * standard handles, after the host created or attached a console. */
QUILLMERE_ENGINE_EXPORT void QuillmereResyncOutputStreams(void);

/* ---- View controller, engine, view ------------------------------------------------------ */

/* Starts an engine and creates its view of width x height physical pixels: loads the app
 * module, resolves its entry function and calls it (the app's main runs now, on this
 * thread). Returns NULL when anything fails; the reason is written to standard error. */
QUILLMERE_ENGINE_EXPORT QuillmereViewController* QuillmereViewControllerCreate(
    int width, int height, const QuillmereProjectSettings* settings);

/* Stops the engine and destroys its view and the app's widgets. NULL is ignored. Replies to
 * messages still outstanding are not delivered afterwards; answering a response handle after
 * this is allowed and does nothing. A host that adopted the view widget (Linux) may also
 * delete it first: the engine then stops (handlers and outstanding replies dropped, sends
 * refused) and QuillmereViewControllerGetView returns NULL; destroy the controller after. */
QUILLMERE_ENGINE_EXPORT void QuillmereViewControllerDestroy(QuillmereViewController* controller);

QUILLMERE_ENGINE_EXPORT QuillmereEngine* QuillmereViewControllerGetEngine(
    QuillmereViewController* controller);
QUILLMERE_ENGINE_EXPORT QuillmereView* QuillmereViewControllerGetView(
    QuillmereViewController* controller);

/* Makes the view draw a frame soon, also while it (or its top-level window) is hidden; a
 * pending next-frame callback fires on that frame. */
QUILLMERE_ENGINE_EXPORT void QuillmereViewControllerForceRedraw(
    QuillmereViewController* controller);

/* The view's native window: an HWND on Windows; on Linux the X11 window id (WId) cast to
 * void*. Creating it makes the view a native window. */
QUILLMERE_ENGINE_EXPORT void* QuillmereViewGetNativeWindow(QuillmereView* view);

/* The view as a toolkit widget (QWidget*), for hosts that embed it with Qt (Linux). */
QUILLMERE_ENGINE_EXPORT void* QuillmereViewGetWidget(QuillmereView* view);

typedef void (*QuillmereVoidCallback)(void* user_data);

/* Calls `callback` once, on the UI thread, after the next frame the view has drawn. A later
 * call replaces a callback that has not fired yet; NULL clears it. */
QUILLMERE_ENGINE_EXPORT void QuillmereEngineSetNextFrameCallback(QuillmereEngine* engine,
                                                                 QuillmereVoidCallback callback,
                                                                 void* user_data);

QUILLMERE_ENGINE_EXPORT QuillmereMessenger* QuillmereEngineGetMessenger(QuillmereEngine* engine);

/* ---- Binary messenger ------------------------------------------------------------------- */

/* How a message sent with QuillmereMessengerSend was answered. */
typedef enum QuillmereReplyStatus {
    /* The handler answered; the reply's bytes are its answer. */
    QUILLMERE_REPLY_ANSWERED = 0,
    /* No handler was registered on the channel; no bytes. */
    QUILLMERE_REPLY_NO_HANDLER = 1,
    /* The handler released its response handle without answering; no bytes. */
    QUILLMERE_REPLY_ABANDONED = 2
} QuillmereReplyStatus;

/* Receives the answer to a sent message, exactly once, later, on the UI thread. `data` is
 * valid only during the call (NULL when size is 0). */
typedef void (*QuillmereReplyCallback)(QuillmereReplyStatus status, const uint8_t* data,
                                       size_t size, void* user_data);

/* A message as a handler receives it. Everything but the response handle is valid only
 * during the handler's call. */
typedef struct QuillmereMessage {
    const char* channel;
    const uint8_t* data; /* NULL when size is 0 */
    size_t size;
    /* Owned by the handler from now on: pass it to exactly one of
     * QuillmereMessengerSendResponse or QuillmereMessengerAbandonResponse. */
    QuillmereResponseHandle* response_handle;
} QuillmereMessage;

typedef void (*QuillmereMessageCallback)(QuillmereMessenger* messenger,
                                         const QuillmereMessage* message, void* user_data);

/* Sends `size` bytes to `channel`. The handler runs later on the UI thread (never inside
 * this call) and `reply` (may be NULL) is called exactly once with its answer. Returns false,
 * and never calls `reply`, when messenger or channel is NULL or the engine is stopping. */
QUILLMERE_ENGINE_EXPORT bool QuillmereMessengerSend(QuillmereMessenger* messenger,
                                                    const char* channel, const uint8_t* data,
                                                    size_t size, QuillmereReplyCallback reply,
                                                    void* user_data);

/* Installs the one handler of `channel`, replacing an earlier one; a NULL callback removes
 * it, after which messages to the channel are answered QUILLMERE_REPLY_NO_HANDLER. Returns
 * false when messenger or channel is NULL, or when installing on a stopped engine. */
QUILLMERE_ENGINE_EXPORT bool QuillmereMessengerSetCallback(QuillmereMessenger* messenger,
                                                           const char* channel,
                                                           QuillmereMessageCallback callback,
                                                           void* user_data);

/* Like QuillmereMessengerSetCallback, and the messenger calls `release` (may be NULL) with
 * `user_data` once it no longer uses it: when the handler is replaced or removed, or when the
 * engine stops or is destroyed; never while that handler runs. When installing fails,
 * `release` is not called and the caller keeps `user_data`. */
QUILLMERE_ENGINE_EXPORT bool QuillmereMessengerSetCallbackWithRelease(
    QuillmereMessenger* messenger, const char* channel, QuillmereMessageCallback callback,
    void* user_data, QuillmereVoidCallback release);

/* Answers a message and releases the handle. Callable from any thread; the reply is delivered
 * on the UI thread. Returns false (and frees nothing) when `handle` is NULL. Answering after
 * the engine was destroyed frees the handle and delivers nothing. */
QUILLMERE_ENGINE_EXPORT bool QuillmereMessengerSendResponse(QuillmereResponseHandle* handle,
                                                            const uint8_t* data, size_t size);

/* Releases a handle without answering: the sender gets QUILLMERE_REPLY_ABANDONED. Callable
 * from any thread. NULL is ignored. */
QUILLMERE_ENGINE_EXPORT void QuillmereMessengerAbandonResponse(QuillmereResponseHandle* handle);

/* A messenger of its own, not tied to a view controller: for tests of code that talks over
 * channels, and for hosts that need none of the rest. Needs the application object and a
 * running event loop on this thread; destroying it works like destroying an engine. */
QUILLMERE_ENGINE_EXPORT QuillmereMessenger* QuillmereMessengerCreate(void);
QUILLMERE_ENGINE_EXPORT void QuillmereMessengerDestroy(QuillmereMessenger* messenger);

/* The messenger functions as a table, so that an app module can use them without linking
 * the engine library. */
typedef struct QuillmereMessengerApi {
    bool (*send)(QuillmereMessenger* messenger, const char* channel, const uint8_t* data,
                 size_t size, QuillmereReplyCallback reply, void* user_data);
    bool (*set_callback)(QuillmereMessenger* messenger, const char* channel,
                         QuillmereMessageCallback callback, void* user_data);
    bool (*send_response)(QuillmereResponseHandle* handle, const uint8_t* data, size_t size);
    void (*abandon_response)(QuillmereResponseHandle* handle);
    /* May be NULL in tables of other messengers; callers then fall back to set_callback. */
    bool (*set_callback_with_release)(QuillmereMessenger* messenger, const char* channel,
                                      QuillmereMessageCallback callback, void* user_data,
                                      QuillmereVoidCallback release);
} QuillmereMessengerApi;

/* The engine's own table (static storage). */
QUILLMERE_ENGINE_EXPORT const QuillmereMessengerApi* QuillmereGetMessengerApi(void);

/* ---- App module ------------------------------------------------------------------------- */

/* What the app module's entry function receives. Valid until the view controller is
 * destroyed; the app module must not keep pointers into it beyond that. */
typedef struct QuillmereAppInterface {
    /* The engine's messenger and the functions to use it (call the host's channels). */
    QuillmereMessenger* messenger;
    const QuillmereMessengerApi* messenger_api;
    /* The root view (a QWidget* with a margin-less QVBoxLayout) to put the app's widgets in.
     * Widgets parented to it are destroyed with the view controller. */
    void* root_view;
    /* The entry arguments of the settings, UTF-8, in order (argv[argc] is NULL). */
    int argc;
    const char* const* argv;
    /* Absolute asset folder, "" when the settings named none. */
    const char* assets_path;
} QuillmereAppInterface;

/* The app module's entry function: runs the app's main on the UI thread and returns 0 when
 * the app started, anything else to make view-controller creation fail. It must return once
 * the app is set up (the event loop runs the rest). */
typedef int (*QuillmereAppEntryFunction)(const QuillmereAppInterface* app);

#if defined(__cplusplus)
}
#endif

#endif /* QUILLMERE_ENGINE_H */
