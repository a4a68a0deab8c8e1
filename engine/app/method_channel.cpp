/*
 * Offers the callback-based channel as a coroutine, with one awaiter for each call.
 */
#include "quillmere/engine/method_channel.h"

#include <utility>

#include "channel_answer_awaiter.h"

namespace quillmere::engine {

MethodChannel::MethodChannel(QuillmereMessenger* messenger, const QuillmereMessengerApi* api,
                             std::string name)
    : _channel(messenger, api, std::move(name)) {}

MethodChannel::MethodChannel(const QuillmereAppInterface& app, std::string name)
    : MethodChannel(app.messenger, app.messenger_api, std::move(name)) {}

QCoro::Task<ChannelAnswer> MethodChannel::invokeMethod(
    std::string method, std::optional<codec::EncodableValue> arguments) {
    // The awaiter uses _channel only while sending; after that the answer reaches the coroutine
    // through the awaiter, which lives in the coroutine's frame until then.
    co_return co_await ChannelAnswerAwaiter(_channel, std::move(method), std::move(arguments));
}

}  // namespace quillmere::engine
