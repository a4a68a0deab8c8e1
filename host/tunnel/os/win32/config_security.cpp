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

// Rights that let a holder put, replace or remove something in a folder, or change who may.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_DATA |
                                        FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

SecurityDescriptorPtr FromSddl(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return nullptr;
    }
    return SecurityDescriptorPtr(descriptor);
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

bool IsPrivileged(PSID sid, PSID currentUser) {
    return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) ||
           (currentUser != nullptr && EqualSid(sid, currentUser));
}

}  // namespace

void LocalFreeDeleter::operator()(void* memory) const {
    if (memory != nullptr) {
        LocalFree(memory);
    }
}

SecurityDescriptorPtr BuildConfigFileSecurityDescriptor() {
    return FromSddl(kConfigFileSddl);
}

SecurityDescriptorPtr BuildConfigFolderSecurityDescriptor() {
    return FromSddl(kConfigFolderSddl);
}

bool ConfigFolderIsTrusted(void* securityDescriptor, unsigned long attributes, void* currentUser) {
    if (securityDescriptor == nullptr || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(securityDescriptor, &owner, &ownerDefaulted) ||
        owner == nullptr || !IsPrivileged(owner, currentUser)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(securityDescriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr) {
        return false;  // no DACL grants everyone everything
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            return false;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            continue;
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            return false;  // conditional or object entries: not ours
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // CREATOR OWNER only takes effect on what a privileged creator makes.
        if ((allowed->Mask & kChangingRights) != 0 && !IsPrivileged(sid, currentUser) &&
            !IsWellKnown(sid, WinCreatorOwnerSid)) {
            return false;
        }
    }
    return true;
}

}  // namespace quillmere::tunnel::os
