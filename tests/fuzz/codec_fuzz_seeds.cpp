// Writes a few valid encodings of each kind as the seed corpus of codec_fuzz.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/codec/standard_codec.h"

namespace {

using namespace quillmere::codec;
using Seed = std::pair<std::string, std::vector<uint8_t>>;

// A map with only string keys and values, used both as a bare value and as the argument of a
// method call, so two decoders start from the same content.
EncodableValue tunnelArguments() {
    return EncodableValue(EncodableMap{{"privateKey", "cHJpdmF0ZQ=="},
                                       {"publicKey", "cHVibGlj"},
                                       {"serverPublicKey", ""},
                                       {"endpoint", "198.51.100.7:51820"},
                                       {"allowedIps", "0.0.0.0/0, ::/0"},
                                       {"dns", "1.1.1.1"},
                                       {"address", "10.8.0.2/32"}});
}

// Gathers edge values: the limits of both integer widths, negative zero, NaN, text outside ASCII,
// and 300 characters, a length that does not fit in one byte. The inner map has an integer and a
// list as keys, so keys are not limited to strings.
EncodableValue everyKind() {
    return EncodableValue(EncodableList{
        EncodableValue(), true, false, std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int64_t>::max(), -0.0, std::numeric_limits<double>::quiet_NaN(),
        "Grüße 東京 🌍", std::string(300, 'x'),
        EncodableMap{{int32_t{1}, EncodableList{}}, {EncodableList{"k"}, EncodableMap{}}}});
}

// Each name becomes a file name. 1 << 40 needs more than 32 bits, while 7 is small but typed as
// 64-bit, so width follows the type and not the size. A call without an argument and a call with a
// null argument are separate seeds.
std::vector<Seed> seeds() {
    const EncodableValue stats(
        EncodableMap{{"bytesUp", int64_t{1} << 40}, {"bytesDown", int64_t{7}}});
    return {
        {"value_every_kind", StandardCodec::encode(everyKind())},
        {"value_tunnel_arguments", StandardCodec::encode(tunnelArguments())},
        {"call_establish", StandardCodec::encodeMethodCall({"establishTunnel", tunnelArguments()})},
        {"call_no_argument", StandardCodec::encodeMethodCall({"getTunnelStats", std::nullopt})},
        {"call_null_argument",
         StandardCodec::encodeMethodCall({"tearDownTunnel", EncodableValue()})},
        {"response_success", StandardCodec::encodeResponse(MethodResponse::success(stats))},
        {"response_error", StandardCodec::encodeResponse(MethodResponse::error(
                               "INVALID_CONFIG", "Missing endpoint", everyKind()))},
        {"response_not_implemented",
         StandardCodec::encodeResponse(MethodResponse::notImplemented())},
    };
}

}  // namespace

// Returns 2 for wrong usage and 1 when a file cannot be written. The output folder must exist
// already, since opening a file does not create it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : seeds()) {
        // Binary mode keeps the bytes unchanged, and truncation lets a second run replace older
        // seeds.
        std::ofstream file(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // A failed open also sets the stream's error state, so this one test covers opening and
        // writing.
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
