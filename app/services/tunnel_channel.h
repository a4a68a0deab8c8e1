#pragma once

#include <optional>
#include <string>

#include <quillmere/codec/encodable_value.h>
#include <QCoro/QCoroTask>

#include "app/services/tunnel_answer.h"

// The app side of the tunnel channel: one method call, one answer, later on the event loop.
// The engine's method channel implements it in the app; tests script the answers.
class TunnelChannel {
public:
    virtual ~TunnelChannel() = default;

    // Absent arguments mean "no argument", which is not the same as a null argument.
    virtual QCoro::Task<TunnelAnswer> invoke(
        std::string method, std::optional<quillmere::codec::EncodableValue> arguments) = 0;
};
