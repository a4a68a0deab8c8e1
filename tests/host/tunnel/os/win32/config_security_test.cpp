/*
 * Checks who may change the tunnel's config on Windows: the descriptors made for the config file
 * and its folder, and the decision whether a folder already there can be used. Most tests work on
 * descriptors in memory, taken from the builders, parsed from SDDL or put together by hand, and
 * pass them to ConfigFolderIsTrusted with file attributes and a user's SID. The last test goes
 * through WriteTunnelConfig on the real file system and looks for the refusal in the captured log.
 */
#include "quillmere/tunnel/os/config_security.h"

#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/tunnel_config.h"
#include "support/log_capture.h"

namespace quillmere::tunnel::os {
namespace {

struct AllowedEntry {
    WELL_KNOWN_SID_TYPE sidType;
    ACCESS_MASK mask;
    BYTE flags;
};

// The buffer starts at the largest size a SID can have; the call writes the real length to size,
// and the resize cuts the rest off. EXPECT is used because a gtest ASSERT returns without a value,
// which a function returning a vector cannot do.
std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    std::vector<BYTE> sid(size);
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

// Wine does not keep a file's DACL, so the descriptor the file is created with is checked.
TEST(ConfigFileSecurityTest, ProtectedDaclGrantsOnlySystemAndAdministrators) {
    SecurityDescriptorPtr descriptor = BuildConfigFileSecurityDescriptor();
    ASSERT_TRUE(descriptor);
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor.get()));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "entries of the folder must not be inherited";

    // Both flags start at the opposite of what is expected, so a call that left them untouched
    // would fail the checks below.
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null DACL would grant everyone";
    EXPECT_FALSE(defaulted);

    const AllowedEntry expected[] = {{WinLocalSystemSid, FILE_ALL_ACCESS, 0},
                                     {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, 0}};
    // Must stop the test on a mismatch: the loop uses the entry number as an index into expected,
    // which has two elements. The order counts too, SYSTEM first and Administrators second.
    ASSERT_EQ(dacl->AceCount, 2u);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Comes before the cast to ACCESS_ALLOWED_ACE, as other entry types can have a different
        // layout.
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(header->AceFlags, expected[i].flags) << "entry " << i;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Mask, expected[i].mask) << "entry " << i;
        std::vector<BYTE> sid = WellKnownSid(expected[i].sidType);
        // The SID is stored inside the entry and SidStart is its first DWORD, so the address of
        // that field is the SID's address. EqualSid takes non-const pointers, hence the cast.
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid.data())) << "entry " << i;
    }
}

// Plays the current user in the cases below. The other user there differs only in the last number,
// 1002 for 1001.
constexpr const wchar_t* kMe = L"S-1-5-21-1-2-3-1001";

struct FolderCase {
    const char* name;
    std::wstring sddl;
    DWORD attributes;
    bool trusted;
    FileSecurity security = FileSecurity::Real;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FolderCase.
// Without it, a failure would print the raw bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class ConfigFolderTrustTest : public ::testing::TestWithParam<FolderCase> {};

// Wine keeps no DACLs, so the decision is checked on descriptors made here.
TEST_P(ConfigFolderTrustTest, OnlyAFolderNoOneElseCanChange) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        GetParam().sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    PSID me = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(kMe, &me));
    EXPECT_EQ(ConfigFolderIsTrusted(descriptor, GetParam().attributes, me, GetParam().security),
              GetParam().trusted);
    // Both conversion functions allocate their result, and the caller has to release it with
    // LocalFree. The check above is an EXPECT, so a failing case still gets here.
    LocalFree(me);
    LocalFree(descriptor);
}

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
// A protected DACL with full access for SYSTEM (SY) and Administrators (BA), inherited by files
// and subfolders (OICI). It names no owner: the cases put O: in front, and append further entries
// at the end.
const std::wstring kOurs = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
const std::wstring kTrustedInstaller =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The owner counts as well as the entries, because an owner can rewrite the DACL: OwnedByMe is
// refused though no entry names me. WD has two meanings by position: as the right it is changing
// the DACL, as the last field it is Everyone. The mask 0x116 contains the 0x2 bit of IMayAddFiles.
// UnderWineOwnedByItsUser has the same descriptor as OwnedByMeWithMyEntry, and only
// FileSecurity::Emulated turns the answer to true. Junction has a good descriptor too, but a
// reparse point can lead to another folder.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ConfigFolderTrustTest,
    ::testing::Values(
        FolderCase{"Ours", L"O:BA" + kOurs, kFolder, true},
        FolderCase{"OwnedBySystem", L"O:SY" + kOurs, kFolder, true},
        FolderCase{"OwnedByTrustedInstaller", L"O:" + kTrustedInstaller + kOurs, kFolder, true},
        FolderCase{"TrustedInstallerMayWrite",
                   L"O:SY" + kOurs + L"(A;OICI;FA;;;" + kTrustedInstaller + L")", kFolder, true},
        // Under UAC my unelevated processes have my SID: they could have made the folder.
        FolderCase{"OwnedByMeWithMyEntry",
                   L"O:" + std::wstring(kMe) + kOurs + L"(A;;FA;;;" + kMe + L")", kFolder, false},
        FolderCase{"OwnedByMe", L"O:" + std::wstring(kMe) + kOurs, kFolder, false},
        FolderCase{"IMayWrite", L"O:BA" + kOurs + L"(A;OICI;FA;;;" + kMe + L")", kFolder, false},
        FolderCase{"IMayAddFiles", L"O:BA" + kOurs + L"(A;;0x2;;;" + kMe + L")", kFolder, false},
        // Wine shows every file as its one user's: that user stands for the administrators.
        FolderCase{"UnderWineOwnedByItsUser",
                   L"O:" + std::wstring(kMe) + kOurs + L"(A;;FA;;;" + kMe + L")", kFolder, true,
                   FileSecurity::Emulated},
        FolderCase{"UnderWineOwnedByAnotherUser", L"O:S-1-5-21-1-2-3-1002" + kOurs, kFolder, false,
                   FileSecurity::Emulated},
        FolderCase{"EveryoneMayRead", L"O:BA" + kOurs + L"(A;OICI;FR;;;WD)", kFolder, true},
        FolderCase{"OwnedByAnotherUser", L"O:S-1-5-21-1-2-3-1002" + kOurs, kFolder, false},
        FolderCase{"InheritedUsersMayCreateFiles",
                   L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)"
                   L"(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)",
                   kFolder, false},
        FolderCase{"UsersMayWrite", L"O:BA" + kOurs + L"(A;OICI;FW;;;BU)", kFolder, false},
        FolderCase{"EveryoneGenericWrite", L"O:BA" + kOurs + L"(A;;GW;;;WD)", kFolder, false},
        FolderCase{"UserMayChangeTheDacl", L"O:BA" + kOurs + L"(A;;WD;;;BU)", kFolder, false},
        FolderCase{"Junction", L"O:BA" + kOurs, kFolder | FILE_ATTRIBUTE_REPARSE_POINT, false},
        FolderCase{"NotAFolder", L"O:BA" + kOurs, FILE_ATTRIBUTE_NORMAL, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A null DACL grants everyone everything (made by hand: Wine's SDDL parser gives an empty one).
TEST(ConfigFolderSecurityTest, NullDaclIsRefused) {
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    PSID administrators = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"BA", &administrators));
    // The descriptor only keeps a pointer to the SID, so the SID must live until the check is done
    // and is freed after it. Owner and attributes equal those of the accepted case Ours, which
    // leaves the null DACL as the difference.
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_FALSE(ConfigFolderIsTrusted(&descriptor, kFolder, nullptr));
    LocalFree(administrators);
}

TEST(ConfigFolderSecurityTest, FolderDescriptorPassesItsEntriesOn) {
    SecurityDescriptorPtr descriptor = BuildConfigFolderSecurityDescriptor();
    ASSERT_TRUE(descriptor);
    PSID me = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(kMe, &me));
    EXPECT_FALSE(ConfigFolderIsTrusted(descriptor.get(), kFolder, me))
        << "no owner in the template: the system sets it at creation";
    LocalFree(me);
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    // OICI hands both entries on to what is created in the folder, while the entries of the file's
    // own descriptor carry no flags.
    EXPECT_EQ(std::wstring(text), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    LocalFree(text);
}

// What stands at the folder's place and fails the check (here a file, which Wine can show as
// it is) blocks every connect: the write fails and the log says what to delete.
TEST(ConfigFolderSecurityTest, RefusedFolderFailsTheWriteAndSaysWhatToDelete) {
    wchar_t programData[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(
        SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, programData)));
    const std::filesystem::path folder = std::filesystem::path(programData) / L"Quillmere";
    // This is the machine's real folder, not a temporary one: whatever it holds is deleted. The
    // stream below then creates a plain file of the same name, which fails as in the case
    // NotAFolder.
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";
    const contract::TunnelParameters parameters{"key0000000000000000000000000000000000000000=",
                                                "",
                                                "server0000000000000000000000000000000000000=",
                                                "h:1",
                                                "0.0.0.0/0",
                                                "1.1.1.1",
                                                "10.0.0.2/32"};
    test_support::LogCapture capture;
    // An empty result is how WriteTunnelConfig reports failure. The capture is set up first so
    // that it holds the line logged during this call.
    EXPECT_TRUE(WriteTunnelConfig(parameters).empty());
    EXPECT_TRUE(test_support::HasLogLine(
        capture.text(), "ERROR: Config folder " + Utf8ForLog(folder.native()) +
                            " is not controlled by SYSTEM, Administrators and TrustedInstaller "
                            "alone; an administrator must delete it before the tunnel can connect"))
        << capture.text();
    // Clears the way again; a file left here would make later config writes on this machine fail.
    std::filesystem::remove(folder);
}

}  // namespace
}  // namespace quillmere::tunnel::os
