#pragma once

#include <optional>
#include <string>

#include <quillmere/codec/encodable_value.h>
#include <quillmere/engine/channel_answer.h>
#include <QCoro/QCoroTask>

// The app side of the tunnel channel: one method call, one answer, later on the event loop.
// The engine's method channel implements it in the app; tests script the answers.
class TunnelChannel {
public:
    virtual ~TunnelChannel() = default;

    // Completes with the host's response, or says that nothing is registered on the channel
    // (a host without tunnel controller). Absent arguments mean "no argument", which is not
    // the same as a null argument.
    virtual QCoro::Task<quillmere::engine::ChannelAnswer> invoke(
        std::string method, std::optional<quillmere::codec::EncodableValue> arguments) = 0;
};
