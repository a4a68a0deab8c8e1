// The host runs elevated: tools come only from folders ordinary users cannot write to, a
// time-out ends everything a tool started, and a tool inherits nothing but its output pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "quillmere/tunnel/os/process_runner.h"
#include "quillmere/tunnel/os/system_text.h"
#include "quillmere/tunnel/os/trusted_location.h"
#include "quillmere/tunnel/tool_locator.h"
#include "support/scoped_env.h"

namespace quillmere::tunnel::os {
namespace {
namespace fs = std::filesystem;

struct LocationCase {
    const char* name;
    std::wstring path;
    bool trusted;
};

void PrintTo(const LocationCase& c, std::ostream* out) {
    *out << c.name;
}

class TrustedLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(TrustedLocationTest, OnlyProgramAndSystemFolders) {
    // The folders are handed in, so the result does not depend on where this machine keeps its
    // programs.
    const std::vector<std::wstring> folders = {L"C:\\Program Files", L"C:\\Program Files (x86)",
                                               L"C:\\Windows\\System32"};
    EXPECT_EQ(IsTrustedToolLocation(GetParam().path, folders), GetParam().trusted);
}

// A plain comparison of beginnings would accept "C:\Program Files Evil" and the path that climbs
// out with "..", so a match has to end at a separator and such steps are refused. Letter case does
// not count, as on Windows file systems. The device path is refused although it leads into a
// program folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, TrustedLocationTest,
    ::testing::Values(
        LocationCase{"ProgramFiles", L"C:\\Program Files\\WireGuard\\wireguard.exe", true},
        LocationCase{"ProgramFilesX86", L"C:\\Program Files (x86)\\WireGuard\\wg.exe", true},
        LocationCase{"SystemFolderOtherCase", L"c:\\windows\\system32\\wg.exe", true},
        LocationCase{"UserFolder", L"C:\\Users\\user\\bin\\wireguard.exe", false},
        LocationCase{"PrefixOfAnotherName", L"C:\\Program Files Evil\\wireguard.exe", false},
        LocationCase{"DotDotOut", L"C:\\Program Files\\..\\Users\\user\\wireguard.exe", false},
        LocationCase{"Share", L"\\\\server\\share\\Program Files\\wireguard.exe", false},
        LocationCase{"DevicePath", L"\\\\?\\C:\\Program Files\\WireGuard\\wg.exe", false},
        LocationCase{"Relative", L"Program Files\\WireGuard\\wg.exe", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A user folder on the elevated process's PATH must not supply WireGuard's programs.
TEST(ToolSearchTest, ToolOnPathOutsideTheProgramFoldersIsNotTaken) {
    std::random_device random;
    // The random number keeps apart runs that share the temporary folder, including what an
    // interrupted run left behind.
    const fs::path folder =
        fs::temp_directory_path() / ("quillmere-user-tools-" + std::to_string(random()));
    fs::create_directories(folder);
    // Both programs really are there, so an empty result comes from the place and not from a
    // missing file.
    fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wireguard.exe", folder / "wireguard.exe");
    fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wg.exe", folder / "wg.exe");
    {
        std::error_code ignored;
        // A WireGuard installed in the program folders would be found and hide the result. This
        // deletes it for good, so the test belongs on a machine or Wine prefix kept for testing. A
        // missing folder is no error.
        fs::remove_all(L"C:\\Program Files\\WireGuard", ignored);
        fs::remove_all(L"C:\\Program Files (x86)\\WireGuard", ignored);
        // The user's folder comes first, so a search that simply followed PATH would meet it
        // before anything else.
        test_support::ScopedEnv path("PATH",
                                     folder.string() + ";C:\\windows\\system32;C:\\windows");
        EXPECT_EQ(FindWireGuardExe(), L"");
        EXPECT_EQ(FindWgExe(), L"");
    }
    fs::remove_all(folder);
}

void RemoveFixedToolFolders() {
    std::error_code ignored;
    fs::remove_all(L"C:\\Program Files\\WireGuard", ignored);
    fs::remove_all(L"C:\\Program Files (x86)\\WireGuard", ignored);
}

std::wstring RandomName(const std::wstring& prefix) {
    std::random_device random;
    return prefix + std::to_wstring(random());
}

// Where the system says the 64-bit programs are, moved for one test as on a machine whose
// Windows is not on C: (there any user may make "C:\Program Files").
class MovedProgramFiles {
public:
    // Stores the current value before writing the new one, for the destructor to put back. The
    // value belongs to the whole machine: while the object lives, other processes see the moved
    // folder too, and writing it takes elevated rights.
    explicit MovedProgramFiles(const std::wstring& folder) {
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &_key);
        wchar_t previous[MAX_PATH] = {};
        // The size is in bytes, not characters. The zeroed buffer ends the text even if the stored
        // value has no terminator.
        DWORD size = sizeof(previous);
        if (RegQueryValueExW(_key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(previous),
                             &size) == ERROR_SUCCESS) {
            _previous = previous;
        }
        Set(folder);
    }
    ~MovedProgramFiles() {
        // The value goes back before the key is closed, because Set writes through that handle.
        Set(_previous);
        RegCloseKey(_key);
    }
    // A copy would restore the value and close the same handle a second time.
    MovedProgramFiles(const MovedProgramFiles&) = delete;
    MovedProgramFiles& operator=(const MovedProgramFiles&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion";
    static constexpr const wchar_t* kValue = L"ProgramFilesDir";

    // The registry counts bytes and expects the terminator to be included: the four characters of
    // "C:\A" are stored as (4 + 1) * 2 = 10 bytes.
    void Set(const std::wstring& folder) {
        RegSetValueExW(_key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }

    HKEY _key = nullptr;
    std::wstring _previous;
};

TEST(FixedToolPlacesTest, ProgramFolderIsTheSystemsNotALiteralPath) {
    RemoveFixedToolFolders();
    const fs::path moved = L"C:\\" + RandomName(L"QuillmerePrograms-");
    // Exists but stays empty for the first check, so the only wg.exe in a program folder is the
    // planted one.
    fs::create_directories(moved / L"WireGuard");
    // Made by a user on such a machine.
    const fs::path planted = L"C:\\Program Files\\WireGuard";
    fs::create_directories(planted);
    fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wg.exe", planted / "wg.exe");
    {
        MovedProgramFiles programFiles(moved.wstring());
        test_support::ScopedEnv path("PATH", "C:\\windows\\system32;C:\\windows");
        // Looking under the literal "C:\Program Files" would return the planted copy here.
        EXPECT_EQ(FindWgExe(), L"");
        // The second half shows that the registry's folder is really used; without it, a search
        // that never finds anything would pass. It also requires the second call to look again and
        // not repeat the earlier answer.
        fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wg.exe", moved / L"WireGuard" / "wg.exe");
        EXPECT_EQ(FindWgExe(), (moved / L"WireGuard" / L"wg.exe").wstring());
    }
    fs::remove_all(moved);
    RemoveFixedToolFolders();
}

// The suite's set-up step makes this entry of the program folder a link to a folder outside
// it, as a junction would be (Wine makes neither itself).
TEST(ToolSearchTest, ToolBehindALinkOutOfTheProgramFolderIsNotTaken) {
    const fs::path linked = L"C:\\Program Files\\QuillmereLinkedTools";
    if (!fs::is_directory(linked)) {
        GTEST_SKIP() << "the link is made by the suite's CTest set-up step";
    }
    RemoveFixedToolFolders();
    std::error_code ignored;
    // Overwrites because an interrupted run may have left the file behind the link, where
    // RemoveFixedToolFolders does not reach.
    fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wg.exe", linked / "wg.exe",
                  fs::copy_options::overwrite_existing);
    {
        // By its text this entry lies inside the program folder, so comparing paths would accept
        // it. Only following the link shows that the file is elsewhere.
        test_support::ScopedEnv path("PATH",
                                     linked.string() + ";C:\\windows\\system32;C:\\windows");
        EXPECT_EQ(FindWgExe(), L"");
    }
    // Removes just the copied file; the link belongs to the set-up step.
    fs::remove(linked / "wg.exe", ignored);
}

// The quotes keep a path with spaces together as one argument. The arguments are appended as they
// are, so the caller does any quoting they need.
CommandLine ChildCommand(const std::string& arguments) {
    return FromUtf8("\"" + std::string(QUILLMERE_TEST_CHILD) + "\" " + arguments);
}

TEST(ToolRunTest, TimeOutEndsWhatTheToolStarted) {
    // Two process starts under Wine before the child prints: give them time on a busy machine.
    const ProcessRun run = RunProcess(ChildCommand("spawn-hang"), true, 4000);
    // Comes first because the output is only sure to hold a process id if the child got as far as
    // hanging; std::stoul throws on text without a number.
    ASSERT_EQ(run.outcome, ProcessRun::Outcome::TimedOut);
    const DWORD grandchild = static_cast<DWORD>(std::stoul(run.output));
    // A null handle normally means that the process is already gone, which is the wanted result,
    // so nothing more is checked then.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchild);
    if (process != nullptr) {
        // Ending a process takes a moment, so it gets up to five seconds. One that is still
        // running is then ended here, so that a failing test leaves nothing behind.
        const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
        if (!ended) {
            TerminateProcess(process, 1);
        }
        CloseHandle(process);
        EXPECT_TRUE(ended) << "the tool's own child outlived the time-out";
    }
}

TEST(ToolRunTest, ToolInheritsOnlyItsOutputPipe) {
    // The event stands for a handle of the host that happens to be inheritable. A child started
    // with plain handle inheritance would receive it.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // An inherited handle has the same value in the child, so passing the number is enough for the
    // child to look for it.
    const auto value = reinterpret_cast<std::uintptr_t>(event);
    const ProcessRun run =
        RunProcess(ChildCommand("handle-state " + std::to_string(value)), true, 20000);
    // Closed only after the run: the event must be open while the child starts, or there would be
    // nothing to inherit.
    CloseHandle(event);
    EXPECT_EQ(run.output, "closed\n");
}

}  // namespace
}  // namespace quillmere::tunnel::os
