/*
 * Judges from owner, DACL and attributes whether anyone but the system, the administrators and
 * TrustedInstaller could change a file or folder. ToolPathIsTrusted climbs from a tool to the
 * drive's root, gets each object's security through the reader it is given and puts it to
 * OnlyAdministratorsCanChange. ReadObjectSecurity fits that reader type and asks the real file
 * system. What cannot be read or understood counts as a refusal.
 */
#include "quillmere/tunnel/os/object_security.h"

#include <windows.h>
// windows.h first: aclapi.h and sddl.h need its types.
#include <aclapi.h>
#include <sddl.h>

#include "quillmere/tunnel/os/trusted_location.h"

namespace quillmere::tunnel::os {
namespace {

// Spelled out because WELL_KNOWN_SID_TYPE has no value for this service account.
constexpr const wchar_t* kTrustedInstallerSid =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Rights that let a holder put, replace or remove something, or change who may.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_DATA |
                                        FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// Adding a new entry to a folder leaves the entries already there alone.
constexpr ACCESS_MASK kAddingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

bool IsTrustedInstaller(PSID sid) {
    PSID trustedInstaller = nullptr;
    // A failed conversion reads as "not TrustedInstaller", which can only make the verdict
    // stricter.
    if (!ConvertStringSidToSidW(kTrustedInstallerSid, &trustedInstaller)) {
        return false;
    }
    const bool same = EqualSid(sid, trustedInstaller) != FALSE;
    LocalFree(trustedInstaller);
    return same;
}

bool IsPrivileged(PSID sid, PSID currentUser, FileSecurity security) {
    return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) ||
           IsTrustedInstaller(sid) ||
           (security == FileSecurity::Emulated && currentUser != nullptr &&
            EqualSid(sid, currentUser));
}

// FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY share their bits (2 and 4) with FILE_WRITE_DATA and
// FILE_APPEND_DATA, so AddEntries clears all four. It fits folders only: on a file it would let
// others write the contents.
ACCESS_MASK RefusedRights(OthersMay othersMay) {
    return othersMay == OthersMay::AddEntries ? kChangingRights & ~kAddingRights : kChangingRights;
}

bool OwnerIsPrivileged(void* descriptor, PSID currentUser, FileSecurity security) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // An owner can normally rewrite the DACL whatever it grants, so the owner is judged too. The
    // pointer leads into the descriptor and is not freed.
    return GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr &&
           IsPrivileged(owner, currentUser, security);
}

// "C:\a\b" -> "C:\a", "C:\a" -> "C:\"; empty for the root itself.
std::wstring FolderAbove(const std::wstring& path) {
    if (path.size() <= 3) {
        return {};
    }
    const auto slash = path.find_last_of(L'\\');
    // A slash at index 2 belongs to the root and is kept: a bare "C:" would mean the drive's
    // current folder.
    return slash <= 2 ? path.substr(0, 3) : path.substr(0, slash);
}

// "." and ".." would make the walk up the folders name other folders than the path uses.
bool HasRelativeStep(const std::wstring& path) {
    std::size_t start = 3;
    while (start <= path.size()) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        const std::wstring step = path.substr(start, end - start);
        // An empty step comes from a doubled or trailing backslash: "C:\a\" gives "a", then an
        // empty step at index 5. The bare root "C:\" is refused the same way.
        if (step.empty() || step == L"." || step == L"..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

void LocalFreeDeleter::operator()(void* memory) const {
    if (memory != nullptr) {
        LocalFree(memory);
    }
}

bool OnlyAdministratorsCanChange(void* securityDescriptor, OthersMay othersMay, void* currentUser,
                                 FileSecurity security) {
    if (securityDescriptor == nullptr ||
        !OwnerIsPrivileged(securityDescriptor, currentUser, security)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(securityDescriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr) {
        return false;  // no DACL grants everyone everything
    }
    const ACCESS_MASK refused = RefusedRights(othersMay);
    // An empty DACL, unlike a missing one, grants nobody anything, so zero entries end in true.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            return false;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Skipping deny entries can only make the verdict stricter, since they take rights away.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            return false;  // conditional or object entries: not ours to judge
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & refused) != 0 && !IsPrivileged(sid, currentUser, security) &&
            !IsWellKnown(sid, WinCreatorOwnerSid)) {
            return false;
        }
    }
    return true;
}

bool ToolPathIsTrusted(const std::wstring& resolvedPath, const SecurityReader& read,
                       void* currentUser, FileSecurity security) {
    if (!IsDriveAbsolute(resolvedPath) || HasRelativeStep(resolvedPath)) {
        return false;
    }
    // "C:\Tools\x.exe" is checked first, then "C:\Tools", then "C:\", the one step where others
    // may add entries; after it FolderAbove returns an empty path and the loop ends.
    for (std::wstring path = resolvedPath; !path.empty(); path = FolderAbove(path)) {
        const std::optional<ObjectSecurity> object = read(path);
        const OthersMay othersMay = path.size() <= 3 ? OthersMay::AddEntries : OthersMay::Nothing;
        if (!object || (object->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            !OnlyAdministratorsCanChange(object->descriptor.get(), othersMay, currentUser,
                                         security)) {
            return false;
        }
    }
    return true;
}

std::optional<ObjectSecurity> ReadObjectSecurity(const std::wstring& path) {
    // Folders open only with FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT stops at a
    // link, so its reparse attribute shows and ToolPathIsTrusted can refuse it.
    HANDLE handle =
        CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<ObjectSecurity> result;
    BY_HANDLE_FILE_INFORMATION information{};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Both answers come from one handle, so they describe the same object even if the path is
    // renamed in between.
    if (GetFileInformationByHandle(handle, &information) &&
        GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
        result = ObjectSecurity{SecurityDescriptorPtr(descriptor), information.dwFileAttributes};
    }
    CloseHandle(handle);
    return result;
}

std::vector<unsigned char> CurrentUserToken() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    // This call is expected to fail; it only reports the size needed, and a size left at 0 means
    // failure below.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        buffer.clear();
    }
    CloseHandle(token);
    return buffer;
}

// The SID lies in the same buffer, after the TOKEN_USER that points to it. It is valid only as
// long as that buffer, and a copied vector would still point into the original.
void* UserSidOf(std::vector<unsigned char>& tokenUser) {
    return tokenUser.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

FileSecurity MachineFileSecurity() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // A missing ntdll handle falls to Real, the stricter answer, where the current user gets no
    // special standing.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr
               ? FileSecurity::Emulated
               : FileSecurity::Real;
}

}  // namespace quillmere::tunnel::os
