#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// What QtKeychain leaves to each platform's store: one implementation per platform, chosen by
// the build (the Secret Service on Linux, the Credential Manager on Windows).
namespace keychain_platform {

// The refresh token's entry name in the store.
QString entryKey();

// Whether the store is locked: a read of a locked store that no one could unlock finds
// nothing, which must not read as "no token kept".
QCoro::Task<bool> storeLocked();

}  // namespace keychain_platform
