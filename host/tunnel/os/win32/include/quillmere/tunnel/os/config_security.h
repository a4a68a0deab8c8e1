#pragma once

#include "quillmere/tunnel/os/object_security.h"

namespace quillmere::tunnel::os {

// The configuration file's security descriptor: a protected DACL (nothing inherited from the
// folder) that grants full access to LocalSystem and the Administrators group and no one else.
// Null when it cannot be built.
SecurityDescriptorPtr BuildConfigFileSecurityDescriptor();

// The folder's: the same protected DACL, inherited by everything created in it.
SecurityDescriptorPtr BuildConfigFolderSecurityDescriptor();

// Whether an existing configuration folder can hold the key file: a folder, not a reparse
// point (junction or link), owned by LocalSystem, the Administrators group or TrustedInstaller
// and letting no one else create, change or delete anything in it. Not even this process's own
// user: under UAC its unelevated processes share the SID, so they could make the folder first,
// pass, and swap the file before the service reads it as LocalSystem.
bool ConfigFolderIsTrusted(void* securityDescriptor, unsigned long attributes, void* currentUser,
                           FileSecurity security = FileSecurity::Real);

}  // namespace quillmere::tunnel::os
