/*
 * Carries out the scripted side of the test app and reports it on standard error, where a host
 * test can read it from the log. RunTestAppScript encodes a method call with the standard codec
 * and sends it through the engine's messenger. The reply comes back to OnEstablishAnswer, which
 * turns it into one line by way of Describe and Report. Tests search for these lines literally, so
 * their wording is part of the contract.
 */
#include "test_app_script.h"

#include <quillmere/codec/method_call.h>
#include <quillmere/codec/method_response.h>
#include <quillmere/codec/standard_codec.h>

#include <cstdio>
#include <string>

namespace {

using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodCall;
using quillmere::codec::MethodResponse;
using quillmere::codec::StandardCodec;

constexpr char kTunnelChannel[] = "com.tolvek.skyharbor/wireguard";

// Flushed at once so that a test polling the log sees the answer while the app is still running.
void Report(const std::string& method, const std::string& answer) {
    std::fprintf(stderr, "[TestApp] %s answered: %s\n", method.c_str(), answer.c_str());
    std::fflush(stderr);
}

// The status is checked first: without a handler or with an abandoned call there is no response to
// decode. Only the remaining case reads data.
std::string Describe(QuillmereReplyStatus status, const uint8_t* data, size_t size) {
    if (status == QUILLMERE_REPLY_NO_HANDLER) {
        return "no handler";
    }
    if (status == QUILLMERE_REPLY_ABANDONED) {
        return "abandoned";
    }
    auto decoded = StandardCodec::decodeResponse(std::span<const uint8_t>(data, size));
    if (!decoded) {
        return "undecodable: " + decoded.error;
    }
    switch (decoded.value->kind) {
        case MethodResponse::Kind::Success:
            return "success";
        case MethodResponse::Kind::Error:
            return "error " + decoded.value->errorCode + ": " + decoded.value->errorMessage;
        case MethodResponse::Kind::NotImplemented:
            return "not implemented";
    }
    return "unknown";
}

void OnEstablishAnswer(QuillmereReplyStatus status, const uint8_t* data, size_t size, void*) {
    Report("establishTunnel", Describe(status, data, size));
}

EncodableValue TunnelParameters() {
    // A well-formed key pair of the test tools; nothing secret.
    return EncodableValue(EncodableMap{
        {EncodableValue(std::string("privateKey")),
         EncodableValue(std::string("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="))},
        {EncodableValue(std::string("publicKey")),
         EncodableValue(std::string("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="))},
        {EncodableValue(std::string("serverPublicKey")),
         EncodableValue(std::string("HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw="))},
        {EncodableValue(std::string("endpoint")), EncodableValue(std::string("192.0.2.1:51820"))},
        {EncodableValue(std::string("allowedIps")), EncodableValue(std::string("0.0.0.0/0"))},
        {EncodableValue(std::string("dns")), EncodableValue(std::string("1.1.1.1"))},
        {EncodableValue(std::string("address")), EncodableValue(std::string("10.66.0.2/32"))},
    });
}

// Two lowercase digits per byte with a blank between bytes, so "ab" gives "61 62". Empty input
// gets a visible word instead of nothing.
std::string Hex(const std::string& bytes) {
    if (bytes.empty()) {
        return "(empty)";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The byte must be unsigned, or one above 0x7F could turn negative and index outside kDigits.
    // For 0xC3 the shift gives 12, which is 'c', and the mask gives 3.
    for (unsigned char byte : bytes) {
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace

void ReportEntryArguments(const QuillmereAppInterface& app) {
    std::fprintf(stderr, "[TestApp] started with %d arguments\n", app.argc);
    for (int i = 0; i < app.argc; ++i) {
        std::fprintf(stderr, "[TestApp] argument %d: %s\n", i, Hex(app.argv[i]).c_str());
    }
    std::fflush(stderr);
}

void RunTestAppScript(const QuillmereAppInterface& app, std::string_view script) {
    // An unknown name only leaves a line in the log, and the app goes on without sending anything.
    if (script != "establish") {
        std::fprintf(stderr, "[TestApp] unknown script\n");
        return;
    }
    const std::vector<uint8_t> bytes =
        StandardCodec::encodeMethodCall(MethodCall{"establishTunnel", TunnelParameters()});
    // The answer arrives through the callback, so returning from here doesn't mean that the tunnel
    // is up. The callback needs no state, hence the null user pointer.
    app.messenger_api->send(app.messenger, kTunnelChannel, bytes.data(), bytes.size(),
                            OnEstablishAnswer, nullptr);
}
