#include "quillmere/tunnel/os/config_security.h"

#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

namespace quillmere::tunnel::os {
namespace {

// P: protected, no inherited entries; FA: file all access; SY: LocalSystem; BA: Administrators.
constexpr const wchar_t* kConfigFileSddl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
// OICI: the entries pass on to the files and folders created inside.
constexpr const wchar_t* kConfigFolderSddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

SecurityDescriptorPtr FromSddl(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return nullptr;
    }
    return SecurityDescriptorPtr(descriptor);
}

}  // namespace

SecurityDescriptorPtr BuildConfigFileSecurityDescriptor() {
    return FromSddl(kConfigFileSddl);
}

SecurityDescriptorPtr BuildConfigFolderSecurityDescriptor() {
    return FromSddl(kConfigFolderSddl);
}

bool ConfigFolderIsTrusted(void* securityDescriptor, unsigned long attributes, void* currentUser,
                           FileSecurity security) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           OnlyAdministratorsCanChange(securityDescriptor, OthersMay::Nothing, currentUser,
                                       security);
}

}  // namespace quillmere::tunnel::os
