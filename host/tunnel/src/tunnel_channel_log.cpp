// Apart from the handler: the GUI's host logs this line too, and must not carry the tunnel
// controller (nor the firewall library it links) for it.
#include <string>

#include "quillmere/contract/tunnel_channel_contract.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/tunnel_handler.h"

namespace quillmere::tunnel {

void LogTunnelChannelRegistered() {
    NativeLog(std::string("Tunnel method channel registered: ") + contract::kTunnelChannelName);
}

}  // namespace quillmere::tunnel
