/*
 * Derives password hashes with PBKDF2, checks passwords against them and converts them to and from
 * JSON. create and verify both go through derive, so the same password, salt, iteration count and
 * length give the same bytes. Each object carries its own salt and iteration count, so entries
 * made with different settings can be used side by side. fromJson reports bad input through error,
 * while a failure inside OpenSSL throws.
 */
#include "password_hash.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <utility>

namespace quillmere::devbackend {

PasswordHash::PasswordHash(Bytes salt, int iterations, Bytes hash)
    : _salt(std::move(salt)), _iterations(iterations), _hash(std::move(hash)) {}

PasswordHash PasswordHash::create(std::string_view password, int iterations) {
    Bytes salt = CryptoText::randomBytes(kSaltBytes);
    // The hash is derived before the return moves the salt away.
    Bytes hash = derive(password, salt, iterations, kHashBytes);
    return PasswordHash(std::move(salt), iterations, std::move(hash));
}

std::optional<PasswordHash> PasswordHash::fromJson(const nlohmann::ordered_json& entry,
                                                   std::string& error) {
    if (!entry.is_object()) {
        error = "a user entry must be a JSON object";
        return std::nullopt;
    }
    const auto salt = entry.find("salt");
    const auto hash = entry.find("hash");
    const auto iterations = entry.find("iterations");
    if (salt == entry.end() || !salt->is_string() || hash == entry.end() || !hash->is_string()) {
        error = "\"salt\" and \"hash\" must be Base64 texts";
        return std::nullopt;
    }
    if (iterations == entry.end() || !iterations->is_number_integer()) {
        error = "\"iterations\" must be an integer";
        return std::nullopt;
    }
    // Read as long long and range-checked before it is narrowed to int, so 5000000000 is refused
    // instead of wrapping. The upper bound also limits how long one verify can take.
    const auto count = iterations->get<long long>();
    if (count < kMinIterations || count > kMaxIterations) {
        error = "\"iterations\" must lie between " + std::to_string(kMinIterations) + " and " +
                std::to_string(kMaxIterations);
        return std::nullopt;
    }
    auto saltBytes = CryptoText::fromBase64(salt->get<std::string>());
    auto hashBytes = CryptoText::fromBase64(hash->get<std::string>());
    // Each optional is tested before its size is read. Other sizes than the 16 and 32 bytes of
    // create are accepted, down to 8 and 16.
    if (!saltBytes || saltBytes->size() < 8 || !hashBytes || hashBytes->size() < 16) {
        error = "\"salt\" (8+ bytes) or \"hash\" (16+ bytes) is not valid Base64";
        return std::nullopt;
    }
    return PasswordHash(std::move(*saltBytes), static_cast<int>(count), std::move(*hashBytes));
}

bool PasswordHash::verify(std::string_view password) const {
    // Derives as many bytes as the stored hash has, so both sides have one length and the
    // comparison runs over the whole hash.
    const Bytes candidate = derive(password, _salt, _iterations, _hash.size());
    return CryptoText::constantTimeEquals(candidate, _hash);
}

nlohmann::ordered_json PasswordHash::toJson() const {
    // Padded Base64 is needed here, since fromBase64 refuses a text whose length is not a multiple
    // of 4.
    return {{"salt", CryptoText::base64(_salt)},
            {"iterations", _iterations},
            {"hash", CryptoText::base64(_hash)}};
}

Bytes PasswordHash::derive(std::string_view password, const Bytes& salt, int iterations,
                           std::size_t length) {
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(length), out.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return out;
}

}  // namespace quillmere::devbackend
