#include "quillmere/tunnel/os/config_security.h"

#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

namespace quillmere::tunnel::os {
namespace {

// P: protected, no inherited entries; FA: file all access; SY: LocalSystem; BA: Administrators.
constexpr const wchar_t* kConfigFileSddl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

}  // namespace

void LocalFreeDeleter::operator()(void* memory) const {
    if (memory != nullptr) {
        LocalFree(memory);
    }
}

SecurityDescriptorPtr BuildConfigFileSecurityDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kConfigFileSddl, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return nullptr;
    }
    return SecurityDescriptorPtr(descriptor);
}

}  // namespace quillmere::tunnel::os
