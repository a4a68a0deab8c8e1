// A small app module for the engine's tests, on the bare C interface. It puts a label into
// the root view and answers on its own channels:
//   "quillmere.test/arguments": its entry arguments, each followed by a NUL byte;
//   "quillmere.test/assets": its asset folder;
//   "quillmere.test/host-reply": status byte and bytes of the answer to the message it sent
//     to "quillmere.test/host" from main, once that answer has arrived (no bytes before).
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "quillmere_engine.h"

namespace {

struct AppState {
    QuillmereMessenger* messenger = nullptr;
    const QuillmereMessengerApi* api = nullptr;
    std::vector<uint8_t> arguments;
    std::string assets;
    std::vector<uint8_t> hostReply;
};

void answer(const AppState& state, const QuillmereMessage* message,
            const std::vector<uint8_t>& bytes) {
    state.api->send_response(message->response_handle, bytes.data(), bytes.size());
}

void onArguments(QuillmereMessenger*, const QuillmereMessage* message, void* userData) {
    const auto* state = static_cast<AppState*>(userData);
    answer(*state, message, state->arguments);
}

void onAssets(QuillmereMessenger*, const QuillmereMessage* message, void* userData) {
    const auto* state = static_cast<AppState*>(userData);
    answer(*state, message, std::vector<uint8_t>(state->assets.begin(), state->assets.end()));
}

void onHostReplyQuery(QuillmereMessenger*, const QuillmereMessage* message, void* userData) {
    const auto* state = static_cast<AppState*>(userData);
    answer(*state, message, state->hostReply);
}

void onHostReply(QuillmereReplyStatus status, const uint8_t* data, size_t size, void* userData) {
    auto* state = static_cast<AppState*>(userData);
    state->hostReply.assign(1, static_cast<uint8_t>(status));
    state->hostReply.insert(state->hostReply.end(), data, data + size);
}

int startApp(const QuillmereAppInterface* app) {
    auto* root = static_cast<QWidget*>(app->root_view);
    auto* label = new QLabel(QStringLiteral("basic app"), root);
    label->setObjectName(QStringLiteral("basicAppLabel"));
    root->layout()->addWidget(label);

    // Owned by the label, so it goes with the view.
    auto* state = new AppState();
    QObject::connect(label, &QObject::destroyed, [state] { delete state; });
    state->messenger = app->messenger;
    state->api = app->messenger_api;
    state->assets = app->assets_path;
    for (int i = 0; i < app->argc; ++i) {
        const std::string argument = app->argv[i];
        state->arguments.insert(state->arguments.end(), argument.begin(), argument.end());
        state->arguments.push_back(0);
    }
    state->api->set_callback(state->messenger, "quillmere.test/arguments", &onArguments, state);
    state->api->set_callback(state->messenger, "quillmere.test/assets", &onAssets, state);
    state->api->set_callback(state->messenger, "quillmere.test/host-reply", &onHostReplyQuery,
                             state);
    const std::string hello = "hello from main";
    state->api->send(state->messenger, "quillmere.test/host",
                     reinterpret_cast<const uint8_t*>(hello.data()), hello.size(), &onHostReply,
                     state);
    return 0;
}

}  // namespace

extern "C" QUILLMERE_APP_EXPORT int quillmere_app_main(const QuillmereAppInterface* app) {
    return startApp(app);
}

// A second entry point, selected by name in the settings, that refuses to start.
extern "C" QUILLMERE_APP_EXPORT int quillmere_test_refusing_main(const QuillmereAppInterface*) {
    return 7;
}
