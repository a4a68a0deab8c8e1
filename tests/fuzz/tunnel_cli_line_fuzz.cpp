// Feeds arbitrary bytes to quillmere-tunnel's reading of an input line: it gives a call or a
// reason, never both and never a crash, and a call's arguments convert back to JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "call_line.h"
#include "fuzz_require.h"
#include "json_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string badInput;
    const auto call = quillmere::helper::ReadCallLine(line, badInput);
    require(call.has_value() == badInput.empty());
    if (call && call->arguments) {
        const auto json = quillmere::helper::EncodableToJson(*call->arguments);
        (void)json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return 0;
}
