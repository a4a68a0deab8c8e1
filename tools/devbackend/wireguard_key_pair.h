#pragma once

#include <string>

namespace quillmere::devbackend {

// A Curve25519 (X25519) key pair as WireGuard writes it: 32 raw bytes each, Base64 (44 chars).
class WireGuardKeyPair {
public:
    // Throws std::runtime_error when OpenSSL cannot make a key.
    static WireGuardKeyPair generate();

    // Derives the public key of a Base64 private key; empty when the text is not a valid key.
    static std::string publicKeyOf(const std::string& privateKeyBase64);

    const std::string& privateKey() const { return _privateKey; }
    const std::string& publicKey() const { return _publicKey; }

private:
    WireGuardKeyPair(std::string privateKey, std::string publicKey);

    std::string _privateKey;
    std::string _publicKey;
};

}  // namespace quillmere::devbackend
