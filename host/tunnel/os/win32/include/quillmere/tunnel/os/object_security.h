#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::tunnel::os {

struct LocalFreeDeleter {
    void operator()(void* memory) const;
};
using SecurityDescriptorPtr = std::unique_ptr<void, LocalFreeDeleter>;

// Whether file security on this machine is the real thing. Wine keeps none: every file reads as
// owned by and writable for its one user, who then has to stand for the administrators.
enum class FileSecurity {
    Real,
    Emulated,
};

// How far others may change an object on a trusted path: not at all, or (the drive's root
// folder, where users may make new folders) only by adding entries, never by removing or
// renaming the ones there or by changing who may.
enum class OthersMay {
    Nothing,
    AddEntries,
};

// Whether only LocalSystem, the Administrators group or TrustedInstaller own the object and
// hold rights that change it (CREATOR OWNER aside: it takes effect only on what such an owner
// makes). The current user counts only where file security is emulated: under UAC an
// unelevated process of the same user has the same SID. Entries that only pass on to new
// children are left to the children, which are checked themselves.
bool OnlyAdministratorsCanChange(void* securityDescriptor, OthersMay othersMay, void* currentUser,
                                 FileSecurity security);

// An object's owner and DACL, and its file attributes.
struct ObjectSecurity {
    SecurityDescriptorPtr descriptor;
    unsigned long attributes = 0;
};
using SecurityReader = std::function<std::optional<ObjectSecurity>(const std::wstring& path)>;

// Whether a program at a resolved local path ("C:\...", no links left) is one only the system
// and the administrators control: the file and every folder above it, none of them a reparse
// point, up to the drive's root folder, which others may only add to.
bool ToolPathIsTrusted(const std::wstring& resolvedPath, const SecurityReader& read,
                       void* currentUser, FileSecurity security);

// The owner, DACL and attributes of the object at a path (a link itself, not its target).
std::optional<ObjectSecurity> ReadObjectSecurity(const std::wstring& path);

// This process's user (a TOKEN_USER), empty when it cannot be read.
std::vector<unsigned char> CurrentUserToken();
// The SID in such a buffer, or null.
void* UserSidOf(std::vector<unsigned char>& tokenUser);

// Emulated under Wine (its ntdll names itself), real on Windows.
FileSecurity MachineFileSecurity();

}  // namespace quillmere::tunnel::os
