#pragma once

#include <memory>

namespace quillmere::tunnel::os {

struct LocalFreeDeleter {
    void operator()(void* memory) const;
};
using SecurityDescriptorPtr = std::unique_ptr<void, LocalFreeDeleter>;

// The configuration file's security descriptor: a protected DACL (nothing inherited from the
// folder) that grants full access to LocalSystem and the Administrators group and no one else.
// Null when it cannot be built.
SecurityDescriptorPtr BuildConfigFileSecurityDescriptor();

// The folder's: the same protected DACL, inherited by everything created in it.
SecurityDescriptorPtr BuildConfigFolderSecurityDescriptor();

// Whether an existing configuration folder can hold the key file: not a reparse point
// (junction or link), owned by LocalSystem, the Administrators group or this process's own
// user, and letting no one else create, change or delete anything in it. Another user who made
// the folder first, or loosened it, could plant or swap the file between our steps.
bool ConfigFolderIsTrusted(void* securityDescriptor, unsigned long attributes, void* currentUser);

}  // namespace quillmere::tunnel::os
