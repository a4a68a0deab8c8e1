#pragma once

#include "app/secrets/token_vault.h"

// TokenVault through QtKeychain, with its plain-file fallback switched off.
class KeychainTokenVault : public TokenVault {
public:
    static constexpr const char* kService = "Quillmere";

    QCoro::Task<Answer> read() override;
    QCoro::Task<Answer> write(std::string token) override;
    QCoro::Task<Answer> erase() override;
};
