#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmere::devbackend::test_support {

// Independent checks of WireGuard key texts, made straight with OpenSSL.
class KeyCheck {
public:
    // The bytes of a padded standard Base64 text; none when it is not one.
    static std::optional<std::vector<unsigned char>> decode(const std::string& text);
    // True for Base64 of exactly 32 bytes (44 characters).
    static bool isKey(const std::string& text);
    // The X25519 public key (Base64) of a Base64 private key; empty on bad input.
    static std::string publicOf(const std::string& privateKey);
};

}  // namespace quillmere::devbackend::test_support
