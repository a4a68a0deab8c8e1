// The host runs elevated: a tool it starts, and every folder above it, must be the system's
// and the administrators' alone. Wine keeps no DACLs, so the decision is checked on
// descriptors made here.
#include "quillmere/tunnel/os/object_security.h"

#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include <map>
#include <ostream>
#include <string>

namespace quillmere::tunnel::os {
namespace {

// An invented account, passed to the check as the current user and used as the owner or trustee in
// the cases.
constexpr const wchar_t* kMe = L"S-1-5-21-1-2-3-1001";
const std::wstring kTrustedInstaller =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// As Windows installs them (abridged): the root lets users make folders; below it only the
// system, the administrators and TrustedInstaller may change anything.
const std::wstring kRoot =
    L"O:SYD:(A;OICIIO;GA;;;CO)(A;;0x1301bf;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;SDGXGWGR;;;AU)"
    L"(A;;LC;;;AU)(A;;0x1200a9;;;BU)";
// Uses kTrustedInstaller and so has to stay below it: strings at this level are built in the order
// they are written. The entries marked IO do not apply to the folder itself but only to what is
// created in it, so they give users no rights here.
const std::wstring kProgramFiles = L"O:" + kTrustedInstaller + L"D:P(A;CI;FA;;;" +
                                   kTrustedInstaller +
                                   L")(A;;0x1301bf;;;SY)(A;;0x1301bf;;;BA)(A;;0x1200a9;;;BU)"
                                   L"(A;OICIIO;GA;;;CO)(A;OICIIO;GXGR;;;BU)";
// Not protected, unlike kProgramFiles, as for a folder that takes its entries from its parent. The
// cases append further entries to the end of this text.
const std::wstring kInstalled = L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The owner takes up exactly the first four characters, "O:BA", and kRoot begins the same way with
// "O:SY". Cases that swap the owner cut with substr(4), which leaves "D:(A;;FA;;;SY)...", so the
// owner must stay a two-letter name at the front.
const std::wstring kFile = L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kJunction = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
constexpr DWORD kPlainFile = FILE_ATTRIBUTE_ARCHIVE;

// What can be read about one path: owner and DACL as text, and the file attributes.
struct Entry {
    std::wstring sddl;
    DWORD attributes;
};

using Machine = std::map<std::wstring, Entry>;

// The places the cases change, as Windows has them.
Machine Installed() {
    // Built anew on each call, so a change made by one case does not reach another. The keys are
    // compared letter by letter and must be spelled as the check asks for them: the drive root
    // ends in a backslash, the folders do not.
    return {{L"C:\\", {kRoot, kFolder}},
            {L"C:\\Program Files", {kProgramFiles, kFolder}},
            {L"C:\\Program Files\\WireGuard", {kInstalled, kFolder}},
            {L"C:\\Program Files\\WireGuard\\wg.exe", {kFile, kPlainFile}},
            {L"C:\\Windows", {kProgramFiles, kFolder}},
            {L"C:\\Windows\\System32", {kProgramFiles, kFolder}},
            // Users may create files here, as in System32\Tasks.
            {L"C:\\Windows\\System32\\Tasks", {L"O:SYD:(A;;FA;;;SY)(A;;0x100116;;;BU)", kFolder}},
            {L"C:\\Windows\\System32\\Tasks\\wg.exe", {kFile, kPlainFile}}};
}

SecurityReader ReaderOf(const Machine& machine) {
    // The map is captured by value, so the reader keeps its own copy and stays valid if the
    // original is changed or gone.
    return [machine](const std::wstring& path) -> std::optional<ObjectSecurity> {
        const auto found = machine.find(path);
        if (found == machine.end()) {
            // Stands for an object whose security cannot be read. The check has to refuse then, as
            // FolderUnreadable shows by removing an entry.
            return std::nullopt;
        }
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                found->second.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
            // Recorded as a failure because the empty result alone would look like an unreadable
            // object, and a mistyped case that expects a refusal would pass for the wrong reason.
            ADD_FAILURE() << "bad SDDL for an entry";
            return std::nullopt;
        }
        // A new descriptor is made for each call, and its ownership goes to the result.
        return ObjectSecurity{SecurityDescriptorPtr(descriptor), found->second.attributes};
    };
}

struct ToolPathCase {
    const char* name;
    std::wstring path;
    // A plain function pointer, so the lambdas cannot capture anything and work only with
    // constants at file level such as kWg.
    void (*change)(Machine&);
    bool trusted;
    FileSecurity security = FileSecurity::Real;
};

void PrintTo(const ToolPathCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolPathTrustTest : public ::testing::TestWithParam<ToolPathCase> {};

TEST_P(ToolPathTrustTest, OnlyWhatTheSystemAndTheAdministratorsControl) {
    Machine machine = Installed();
    // The change has to come before ReaderOf, which copies the machine as it is at that moment.
    GetParam().change(machine);
    PSID me = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(kMe, &me));
    EXPECT_EQ(ToolPathIsTrusted(GetParam().path, ReaderOf(machine), me, GetParam().security),
              GetParam().trusted);
    LocalFree(me);
}

const std::wstring kWg = L"C:\\Program Files\\WireGuard\\wg.exe";
// Owned by the current user, who is also the only one with access: what results when that user
// makes a folder or file for themselves.
const std::wstring kMine = L"O:" + std::wstring(kMe) + L"D:(A;OICI;FA;;;" + kMe + L")";

// For the cases where the path or the machine as installed already decides.
void AsInstalled(Machine&) {}

// Installed is accepted although the root lets users make folders, because that does not let them
// replace the existing program folder. RootUsersMayRemoveFolders adds just that ability and is
// refused. DotDotStep ends at the very same file as kWg but is refused for its spelling.
INSTANTIATE_TEST_SUITE_P(
    Machines, ToolPathTrustTest,
    ::testing::Values(
        ToolPathCase{"Installed", kWg, AsInstalled, true},
        ToolPathCase{"FileOwnedByMe", kWg,
                     [](Machine& m) { m[kWg].sddl = L"O:" + std::wstring(kMe) + kFile.substr(4); },
                     false},
        ToolPathCase{"UsersMayWriteTheFile", kWg,
                     [](Machine& m) { m[kWg].sddl = kFile + L"(A;;FW;;;BU)"; }, false},
        ToolPathCase{"UsersMayDeleteTheFile", kWg,
                     [](Machine& m) { m[kWg].sddl = kFile + L"(A;;SD;;;BU)"; }, false},
        // Windows on D: leaves "C:\Program Files" to whoever makes it first.
        ToolPathCase{"ProgramFolderMadeByAUser", kWg,
                     [](Machine& m) { m[L"C:\\Program Files"].sddl = kMine; }, false},
        ToolPathCase{"UsersMayAddFilesNextToTheTool", kWg,
                     [](Machine& m) {
                         // Adding files is enough to be refused even though wg.exe itself stays
                         // protected: Windows looks for many of a program's libraries in the
                         // program's own folder first.
                         m[L"C:\\Program Files\\WireGuard"].sddl = kInstalled + L"(A;;0x2;;;BU)";
                     },
                     false},
        ToolPathCase{"UsersMayChangeTheFolderDacl", kWg,
                     [](Machine& m) {
                         // WD in the rights field is the right to change the DACL, with which all
                         // authenticated users (AU) could grant themselves the rest.
                         m[L"C:\\Program Files\\WireGuard"].sddl = kInstalled + L"(A;;WD;;;AU)";
                     },
                     false},
        ToolPathCase{"InheritOnlyEntryLeftToChildren", kWg,
                     [](Machine& m) {
                         // IO limits the entry to objects created later, so it gives users nothing
                         // on this folder. The tool's own descriptor is checked separately and has
                         // no such entry, so the path stays trusted.
                         m[L"C:\\Program Files\\WireGuard"].sddl =
                             kInstalled + L"(A;OICIIO;FA;;;BU)";
                     },
                     true},
        ToolPathCase{"FolderIsAJunction", kWg,
                     [](Machine& m) { m[L"C:\\Program Files\\WireGuard"].attributes = kJunction; },
                     false},
        ToolPathCase{"FolderUnreadable", kWg,
                     [](Machine& m) { m.erase(L"C:\\Program Files\\WireGuard"); }, false},
        ToolPathCase{"RootUsersMayRemoveFolders", kWg,
                     [](Machine& m) { m[L"C:\\"].sddl = kRoot + L"(A;;0x40;;;AU)"; }, false},
        ToolPathCase{
            "RootOwnedByMe", kWg,
            [](Machine& m) { m[L"C:\\"].sddl = L"O:" + std::wstring(kMe) + kRoot.substr(4); },
            false},
        ToolPathCase{"UserWritableSystemSubfolder", L"C:\\Windows\\System32\\Tasks\\wg.exe",
                     AsInstalled, false},
        ToolPathCase{"NotADrivePath", L"\\\\server\\share\\WireGuard\\wg.exe", AsInstalled, false},
        ToolPathCase{"DotDotStep", L"C:\\Program Files\\WireGuard\\..\\WireGuard\\wg.exe",
                     AsInstalled, false},
        ToolPathCase{"UnderWineAllItsUsers", kWg,
                     [](Machine& m) {
                         // Gives each object to the current user, the root included. With Real
                         // security one such file is enough for a refusal, as in FileOwnedByMe;
                         // only the Emulated setting accepts it.
                         for (auto& [path, entry] : m) {
                             entry.sddl = kMine;
                         }
                     },
                     true, FileSecurity::Emulated},
        ToolPathCase{"UnderWineFileOfAnotherUser", kWg,
                     [](Machine& m) { m[kWg].sddl = L"O:S-1-5-21-1-2-3-1002D:(A;;FA;;;WD)"; },
                     false, FileSecurity::Emulated}),
    [](const auto& info) { return std::string(info.param.name); });

// A null DACL grants everyone everything (made by hand: Wine's SDDL parser gives an empty one).
TEST(ObjectSecurityTest, NullDaclIsRefused) {
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    PSID system = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"SY", &system));
    // The descriptor keeps a pointer to the SID, so the SID is freed only after the check. SYSTEM
    // as owner leaves the null DACL as the only reason for a refusal.
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, system, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    // AddEntries lets others do something on the object, yet a null DACL must be refused even
    // then.
    EXPECT_FALSE(OnlyAdministratorsCanChange(&descriptor, OthersMay::AddEntries, nullptr,
                                             FileSecurity::Real));
    LocalFree(system);
}

}  // namespace
}  // namespace quillmere::tunnel::os
