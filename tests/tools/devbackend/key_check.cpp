/*
 * Decodes and checks key texts and derives a public key from a private one by calling OpenSSL
 * directly. Both isKey and publicOf rely on decode to refuse malformed text, and bad input gives
 * an empty result or false rather than an exception.
 */
#include "key_check.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <regex>

namespace quillmere::devbackend::test_support {

std::optional<std::vector<unsigned char>> KeyCheck::decode(const std::string& text) {
    static const std::regex kBase64(
        "^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$");
    // The pattern also matches an empty text, so that is refused separately; this also keeps the
    // step two characters back from the end below within the text.
    if (text.empty() || !std::regex_match(text, kBase64)) {
        return std::nullopt;
    }
    std::vector<unsigned char> out(text.size());
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) {
        return std::nullopt;
    }
    std::size_t length = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes: 44 characters give 33, and taking off the one
    // "=" leaves the 32 of a key.
    length -= static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    out.resize(length);
    return out;
}

bool KeyCheck::isKey(const std::string& text) {
    const auto bytes = decode(text);
    return text.size() == 44 && bytes && bytes->size() == 32;
}

std::string KeyCheck::publicOf(const std::string& privateKey) {
    const auto bytes = decode(privateKey);
    if (!bytes || bytes->size() != 32) {
        return {};
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes->data(), bytes->size()),
        EVP_PKEY_free);
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1 || length != 32) {
        return {};
    }
    // 32 bytes encode to 44 characters, and EVP_EncodeBlock adds a closing zero byte.
    unsigned char text[45];
    EVP_EncodeBlock(text, raw, 32);
    return std::string(reinterpret_cast<char*>(text), 44);
}

}  // namespace quillmere::devbackend::test_support
