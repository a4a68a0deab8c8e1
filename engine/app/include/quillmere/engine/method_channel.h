#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/engine/basic_method_channel.h"
#include "quillmere/engine/channel_answer.h"
#include "quillmere_engine.h"

namespace quillmere::engine {

// The app module's side of a method channel: calls complete later, on the UI thread's event
// loop, as coroutines.
class MethodChannel {
public:
    MethodChannel(QuillmereMessenger* messenger, const QuillmereMessengerApi* api,
                  std::string name);
    MethodChannel(const QuillmereAppInterface& app, std::string name);

    const std::string& name() const { return _channel.name(); }

    // Completes with the handler's response or with ChannelAnswer::Kind::NoHandler. A call
    // that cannot be sent completes at once with error kNotSentCode. Never throws.
    QCoro::Task<ChannelAnswer> invokeMethod(std::string method,
                                            std::optional<codec::EncodableValue> arguments = {});

private:
    BasicMethodChannel _channel;
};

}  // namespace quillmere::engine
