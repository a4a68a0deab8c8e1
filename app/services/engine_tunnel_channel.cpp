/*
 * Passes tunnel calls on to the engine's method channel under the contract's channel name and
 * hands back its answer unchanged.
 */
#include "app/services/engine_tunnel_channel.h"

#include <string>
#include <utility>

#include <quillmere/contract/tunnel_channel_contract.h>

using quillmere::engine::ChannelAnswer;
using quillmere::engine::MethodChannel;

EngineTunnelChannel::EngineTunnelChannel(QuillmereMessenger* messenger,
                                         const QuillmereMessengerApi* api)
    : _channel(std::make_shared<MethodChannel>(messenger, api,
                                               quillmere::contract::kTunnelChannelName)) {}

QCoro::Task<ChannelAnswer> EngineTunnelChannel::invoke(
    std::string method, std::optional<quillmere::codec::EncodableValue> arguments) {
    // The local copy lives in the coroutine frame and keeps the channel alive while the call
    // waits.
    const std::shared_ptr<MethodChannel> channel = _channel;
    co_return co_await channel->invokeMethod(std::move(method), std::move(arguments));
}
