#pragma once

#include <memory>
#include <optional>
#include <string>

#include <quillmere/engine/method_channel.h>

#include "app/services/tunnel_channel.h"

// The tunnel channel over the engine's messenger, as the app module runs it inside the host.
class EngineTunnelChannel : public TunnelChannel {
public:
    EngineTunnelChannel(QuillmereMessenger* messenger, const QuillmereMessengerApi* api);

    QCoro::Task<quillmere::engine::ChannelAnswer> invoke(
        std::string method, std::optional<quillmere::codec::EncodableValue> arguments) override;

private:
    // Shared with the calls in flight, so an answer may arrive after this object is gone.
    std::shared_ptr<quillmere::engine::MethodChannel> _channel;
};
