#pragma once

#include <coroutine>
#include <optional>
#include <string>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/engine/basic_method_channel.h"
#include "quillmere/engine/channel_answer.h"

namespace quillmere::engine {

// Suspends a coroutine until the answer to one call arrives. The messenger never answers
// inside the send, so resuming from the answer callback is always a later resumption.
class ChannelAnswerAwaiter {
public:
    ChannelAnswerAwaiter(BasicMethodChannel& channel, std::string method,
                         std::optional<codec::EncodableValue> arguments);

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiter);
    ChannelAnswer await_resume();

private:
    BasicMethodChannel& _channel;
    std::string _method;
    std::optional<codec::EncodableValue> _arguments;
    std::optional<ChannelAnswer> _answer;
};

}  // namespace quillmere::engine
