#pragma once

#include "crypto_text.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::devbackend {

// A salted PBKDF2-HMAC-SHA256 password hash; the password itself is never kept.
class PasswordHash {
public:
    static constexpr int kDefaultIterations = 600000;
    static constexpr int kMinIterations = 10000;
    static constexpr int kMaxIterations = 10000000;
    static constexpr std::size_t kSaltBytes = 16;
    static constexpr std::size_t kHashBytes = 32;

    // Hashes the password with a fresh random salt.
    static PasswordHash create(std::string_view password, int iterations = kDefaultIterations);

    // Reads {"salt": b64, "iterations": n, "hash": b64}; nullopt with a reason on bad input.
    static std::optional<PasswordHash> fromJson(const nlohmann::ordered_json& entry,
                                                std::string& error);

    bool verify(std::string_view password) const;

    // The fields of a users.json entry (without the e-mail).
    nlohmann::ordered_json toJson() const;

    int iterations() const { return _iterations; }

private:
    PasswordHash(Bytes salt, int iterations, Bytes hash);
    static Bytes derive(std::string_view password, const Bytes& salt, int iterations,
                        std::size_t length);

    Bytes _salt;
    int _iterations;
    Bytes _hash;
};

}  // namespace quillmere::devbackend
