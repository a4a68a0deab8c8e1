/*
 * Wraps OpenSSL's random, Base64 and SHA-256 calls in functions that work on byte vectors and
 * strings. Failures of the random source or of hashing throw, while text that cannot be decoded
 * gives nullopt, since it comes from input. The functions share no state and build on each other:
 * base64Url rewrites the output of base64, and sha256Hex passes its digest to hex.
 */
#include "crypto_text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace quillmere::devbackend {

Bytes CryptoText::randomBytes(std::size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the system's random source failed");
    }
    return out;
}

std::string CryptoText::base64(const Bytes& bytes) {
    // Four characters for each started group of three bytes: 32 bytes give 4 * (34 / 3) = 44.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator and
    // needs no extra room.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<Bytes> CryptoText::fromBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock tolerates white space around the text, so the alphabet is checked here
    // first; a trailing line feed is refused, not skipped.
    for (const char c : text) {
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!valid) {
            return std::nullopt;
        }
    }
    Bytes out(3 * text.size() / 4);
    const int decoded =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (decoded < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts padding as zero bytes; drop them.
    std::size_t length = static_cast<std::size_t>(decoded);
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --length;
    }
    out.resize(length);
    return out;
}

std::string CryptoText::base64Url(const Bytes& bytes) {
    std::string text = base64(bytes);
    // 32 bytes encode to 44 characters ending in one "=", so 43 remain.
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return text;
}

std::string CryptoText::hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

std::string CryptoText::sha256Hex(std::string_view text) {
    // Sized for the largest digest OpenSSL has; the resize below cuts it to the 32 bytes written,
    // which give 64 hex characters.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    digest.resize(length);
    return hex(digest);
}

bool CryptoText::constantTimeEquals(const Bytes& a, const Bytes& b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree.
    // Unequal lengths return at once; only the comparison of the contents takes constant time.
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quillmere::devbackend
