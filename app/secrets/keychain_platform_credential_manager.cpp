#include "app/secrets/keychain_platform.h"

namespace keychain_platform {

// QtKeychain names a Credential Manager entry by its key alone (the service is not part of
// it), so the key carries the program's name: another program's "refresh-token" is not ours.
QString entryKey() {
    return QStringLiteral("Quillmere/refresh-token");
}

// The Credential Manager is open while the user is signed in to Windows; a failure to read is
// an error of its own, not a locked store.
QCoro::Task<bool> storeLocked() {
    co_return false;
}

}  // namespace keychain_platform
