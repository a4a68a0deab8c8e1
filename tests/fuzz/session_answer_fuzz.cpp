// Feeds arbitrary bytes, parsed as JSON, to the session answer's parser. Whatever the shape,
// it must never crash: an answer it refuses ends in AppError, anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/log/console_log.h"
#include "app/models/app_error.h"
#include "app/models/vpn_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    const ConsoleLog::Capture quiet;
    try {
        const VpnConfig config = VpnConfig::fromJson(json);
        (void)config;
    } catch (const AppError&) {
        // A refused answer is a result, not a fault.
    }
    return 0;
}
