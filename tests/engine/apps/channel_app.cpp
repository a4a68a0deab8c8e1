// An app module for the engine's tests that talks to the host the way the real app does:
// through MethodChannel coroutines. The test drives it on "quillmere.test/control":
//   "call" {"method": text, "arguments": any (optional)} -> calls the host's channel
//     "quillmere.test/host" and answers with the outcome as a map: {"kind": "success",
//     "value"}, {"kind": "error", "code", "message"[, "details"]}, {"kind":
//     "notImplemented"} or {"kind": "noHandler"}.
// quillmere_test_channel_app_ticks() tells, from any thread, how often the app's 5 ms timer
// has fired.
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/engine/basic_method_channel.h"
#include "quillmere/engine/method_channel.h"
#include "quillmere_engine.h"

namespace {

using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodCall;
using quillmere::codec::MethodResponse;
using quillmere::codec::MethodResult;
using quillmere::engine::BasicMethodChannel;
using quillmere::engine::ChannelAnswer;
using quillmere::engine::MethodChannel;

constexpr int kTickIntervalMs = 5;

std::atomic<int64_t> tickCount{0};

EncodableValue describe(const ChannelAnswer& answer) {
    if (answer.kind == ChannelAnswer::Kind::NoHandler) {
        return EncodableMap{{"kind", "noHandler"}};
    }
    const MethodResponse& response = answer.response;
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            return EncodableMap{{"kind", "success"}, {"value", response.value}};
        case MethodResponse::Kind::Error: {
            EncodableMap map{{"kind", "error"},
                             {"code", response.errorCode},
                             {"message", response.errorMessage}};
            if (response.errorDetails) {
                map.emplace_back("details", *response.errorDetails);
            }
            return map;
        }
        case MethodResponse::Kind::NotImplemented:
            return EncodableMap{{"kind", "notImplemented"}};
    }
    return {};
}

// The app: lives as long as its root widget.
class ChannelApp : public QObject {
public:
    ChannelApp(const QuillmereAppInterface& app, QWidget* root)
        : QObject(root)
        , _host(app, "quillmere.test/host")
        , _control(app.messenger, app.messenger_api, "quillmere.test/control") {
        auto* label = new QLabel(QStringLiteral("channel app"), root);
        label->setObjectName(QStringLiteral("channelAppLabel"));
        root->layout()->addWidget(label);
        connect(&_ticker, &QTimer::timeout, this, [] { ++tickCount; });
        _ticker.start(kTickIntervalMs);
        _control.setMethodCallHandler(
            [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                onControl(call, std::move(result));
            });
    }

    ~ChannelApp() override { _control.setMethodCallHandler({}); }

private:
    void onControl(const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method != "call" || !call.arguments) {
            result->notImplemented();
            return;
        }
        const EncodableValue* method = call.arguments->find("method");
        const auto* name = method != nullptr ? std::get_if<std::string>(method) : nullptr;
        if (name == nullptr) {
            result->error("BAD_CONTROL", "call needs a method");
            return;
        }
        const EncodableValue* arguments = call.arguments->find("arguments");
        std::optional<EncodableValue> forwarded;
        if (arguments != nullptr) {
            forwarded = *arguments;
        }
        callHost(*name, std::move(forwarded), std::move(result));
    }

    QCoro::Task<> callHost(std::string method, std::optional<EncodableValue> arguments,
                           std::unique_ptr<MethodResult> result) {
        const ChannelAnswer answer = co_await _host.invokeMethod(method, std::move(arguments));
        result->success(describe(answer));
    }

    MethodChannel _host;
    BasicMethodChannel _control;
    QTimer _ticker;
};

}  // namespace

extern "C" QUILLMERE_APP_EXPORT int quillmere_app_main(const QuillmereAppInterface* app) {
    new ChannelApp(*app, static_cast<QWidget*>(app->root_view));
    return 0;
}

extern "C" QUILLMERE_APP_EXPORT int64_t quillmere_test_channel_app_ticks(void) {
    return tickCount.load();
}
