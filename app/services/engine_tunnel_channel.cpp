#include "app/services/engine_tunnel_channel.h"

#include <string>
#include <utility>

#include <quillmere/contract/tunnel_channel_contract.h>

using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;
using quillmere::engine::MethodChannel;

namespace {

TunnelAnswer toTunnelAnswer(ChannelAnswer answer) {
    if (answer.kind == ChannelAnswer::Kind::NoHandler) {
        return TunnelAnswer::noHandler();
    }
    MethodResponse& response = answer.response;
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            return TunnelAnswer::success(std::move(response.value));
        case MethodResponse::Kind::Error:
            return TunnelAnswer::error(std::move(response.errorCode),
                                       std::move(response.errorMessage));
        case MethodResponse::Kind::NotImplemented:
            return TunnelAnswer::notImplemented();
    }
    return TunnelAnswer::notImplemented();
}

}  // namespace

EngineTunnelChannel::EngineTunnelChannel(QuillmereMessenger* messenger,
                                         const QuillmereMessengerApi* api)
    : _channel(std::make_shared<MethodChannel>(
          messenger, api, std::string(quillmere::contract::kTunnelChannelName))) {}

QCoro::Task<TunnelAnswer> EngineTunnelChannel::invoke(
    std::string method, std::optional<quillmere::codec::EncodableValue> arguments) {
    const std::shared_ptr<MethodChannel> channel = _channel;
    ChannelAnswer answer = co_await channel->invokeMethod(std::move(method), std::move(arguments));
    co_return toTunnelAnswer(std::move(answer));
}
