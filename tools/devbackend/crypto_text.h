#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::devbackend {

using Bytes = std::vector<unsigned char>;

// Small OpenSSL-backed helpers shared by the stores: randomness, Base64 and hashing.
class CryptoText {
public:
    // Cryptographically strong random bytes; throws std::runtime_error when OpenSSL cannot
    // provide them (never falls back to a weak source).
    static Bytes randomBytes(std::size_t count);

    // Standard Base64 with padding (32 bytes give 44 characters).
    static std::string base64(const Bytes& bytes);
    static std::optional<Bytes> fromBase64(std::string_view text);

    // URL-safe Base64 without padding, for bearer tokens.
    static std::string base64Url(const Bytes& bytes);

    static std::string hex(const Bytes& bytes);
    static std::string sha256Hex(std::string_view text);

    // Compares in time independent of where the inputs differ.
    static bool constantTimeEquals(const Bytes& a, const Bytes& b);
};

}  // namespace quillmere::devbackend
