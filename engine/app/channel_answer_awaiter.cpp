/*
 * Turns one callback-style channel call into something a coroutine can co_await: suspending sends
 * the call, the reply callback stores the answer and resumes the waiter, and resuming hands the
 * answer out. A refused call leaves an error answer in the same place.
 */
#include "channel_answer_awaiter.h"

#include <utility>

namespace quillmere::engine {

ChannelAnswerAwaiter::ChannelAnswerAwaiter(BasicMethodChannel& channel, std::string method,
                                           std::optional<codec::EncodableValue> arguments)
    : _channel(channel), _method(std::move(method)), _arguments(std::move(arguments)) {}

bool ChannelAnswerAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    const bool sent = _channel.invokeMethod(std::move(_method), std::move(_arguments),
                                            [this, waiter](ChannelAnswer answer) {
                                                _answer = std::move(answer);
                                                // The answer is stored first, and no member is
                                                // touched after this, because the resumed coroutine
                                                // may destroy the awaiter.
                                                waiter.resume();
                                            });
    if (!sent) {
        _answer = ChannelAnswer::of(codec::MethodResponse::error(
            kNotSentCode, "The call could not be sent on channel " + _channel.name()));
    }
    // False lets the coroutine go on at once; the callback never runs then, and the error set
    // above is the answer.
    return sent;
}

ChannelAnswer ChannelAnswerAwaiter::await_resume() {
    return std::move(*_answer);
}

}  // namespace quillmere::engine
