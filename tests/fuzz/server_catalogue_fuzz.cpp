// Feeds arbitrary bytes, parsed as JSON, to the server catalogue's parser: it returns servers
// or throws TypeError, and never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/log/console_log.h"
#include "app/models/type_error.h"
#include "app/models/vpn_server_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    const ConsoleLog::Capture quiet;
    try {
        const std::vector<VpnServer> servers = vpnServersFromJson(json);
        (void)servers;
    } catch (const TypeError&) {
    }
    return 0;
}
