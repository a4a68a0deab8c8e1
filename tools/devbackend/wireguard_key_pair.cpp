/*
 * Makes X25519 key pairs with OpenSSL and converts between raw key bytes and Base64 text. generate
 * throws on failure, while publicKeyOf returns an empty string, so a caller can use it to test a
 * key it was given. Both get the public half through rawPublicKey, which reports failure as empty
 * Bytes.
 */
#include "wireguard_key_pair.h"

#include "crypto_text.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace quillmere::devbackend {

namespace {

constexpr std::size_t kKeyBytes = 32;

// Lets unique_ptr release the key on the return and throw paths alike.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

Bytes rawPublicKey(EVP_PKEY* key) {
    Bytes out(kKeyBytes);
    // OpenSSL reads this as the buffer size and overwrites it with the number of bytes written, so
    // it is compared again after the call.
    std::size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != kKeyBytes) {
        return {};
    }
    return out;
}

}  // namespace

WireGuardKeyPair::WireGuardKeyPair(std::string privateKey, std::string publicKey)
    : _privateKey(std::move(privateKey)), _publicKey(std::move(publicKey)) {}

WireGuardKeyPair WireGuardKeyPair::generate() {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!key) {
        throw std::runtime_error("X25519 key generation failed");
    }
    Bytes privateBytes(kKeyBytes);
    std::size_t length = privateBytes.size();
    if (EVP_PKEY_get_raw_private_key(key.get(), privateBytes.data(), &length) != 1 ||
        length != kKeyBytes) {
        throw std::runtime_error("X25519 private key export failed");
    }
    const Bytes publicBytes = rawPublicKey(key.get());
    if (publicBytes.empty()) {
        throw std::runtime_error("X25519 public key export failed");
    }
    return WireGuardKeyPair(CryptoText::base64(privateBytes), CryptoText::base64(publicBytes));
}

std::string WireGuardKeyPair::publicKeyOf(const std::string& privateKeyBase64) {
    const auto privateBytes = CryptoText::fromBase64(privateKeyBase64);
    // Base64 that decodes to 31 or 33 bytes is refused here, before OpenSSL gets it.
    if (!privateBytes || privateBytes->size() != kKeyBytes) {
        return {};
    }
    PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateBytes->data(),
                                             privateBytes->size()));
    if (!key) {
        return {};
    }
    const Bytes publicBytes = rawPublicKey(key.get());
    return publicBytes.empty() ? std::string() : CryptoText::base64(publicBytes);
}

}  // namespace quillmere::devbackend
