#include "app/secrets/token_vault.h"

// Builds without a secret-store library offer no "Stay signed in"; nothing is ever written
// elsewhere instead.
std::shared_ptr<TokenVault> TokenVault::forCurrentUser() {
    return nullptr;
}
