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

}  // namespace quillmere::tunnel::os
