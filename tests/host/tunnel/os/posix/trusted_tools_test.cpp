// The tools run as root: they are taken only from folders that no other user can write to,
// and they run with an environment of the host's choosing, not the caller's.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "quillmere/tunnel/os/process_runner.h"
#include "quillmere/tunnel/tool_locator.h"
#include "support/fake_tools_install.h"
#include "support/posix/scratch_folder.h"
#include "support/scoped_env.h"

namespace quillmere::tunnel {
namespace {
namespace fs = std::filesystem;

using test_support::ScopedEnv;

// A folder holding the stand-in tools, set up by a case as an attacker would.
struct PlantedTools {
    // The base and the tools folder are kept apart so that a case can change the mode or owner of
    // the parent and leave the folder itself alone, or the other way round.
    fs::path base;    // removed after the case
    fs::path folder;  // where the tools are
};

// A user id no account has: CI runs as root, and whoever owns a folder can change it.
uid_t UnusedUid() {
    // Starts at 50000 and steps past each id that has an account: if 50000 and 50001 are taken,
    // the result is 50002. Changing an owner needs only the number, so the id does not have to
    // exist anywhere.
    uid_t uid = 50000;
    while (::getpwuid(uid) != nullptr) {
        ++uid;
    }
    return uid;
}

// Sets owner and group to the same unused number, which takes root's rights. lchown acts on the
// path itself and does not follow a link. ASSERT_EQ needs a void function and leaves only this
// helper when it fails: the failure is recorded, but the calling case runs on.
void GiveToAnotherUser(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), UnusedUid(), UnusedUid()), 0) << path;
}

// Hands over paths built from names and holds no open file, so the callback may move the file away
// and put something else under the same name.
void ForEachTool(const fs::path& folder, const std::function<void(const fs::path&)>& change) {
    for (const char* tool : {"wg-quick", "wg"}) {
        change(folder / tool);
    }
}

// The tools' folder then holds only links to copies in a folder of another user.
void LinkToToolsOfAnotherUser(const PlantedTools& planted) {
    // The second folder lies beside the tools folder under the same base, so the rename stays on
    // one file system and removing the base clears both.
    const fs::path theirs = planted.base / "theirs";
    fs::create_directory(theirs);
    // The file has to move first: create_symlink fails while the name is taken. Each link holds
    // the full path of the moved file, so it does not depend on the current folder.
    ForEachTool(planted.folder, [&](const fs::path& tool) {
        fs::rename(tool, theirs / tool.filename());
        fs::create_symlink(theirs / tool.filename(), tool);
    });
    // Only the folder behind the links changes owner. The tools folder, the links and the moved
    // files keep theirs, so a refusal has to come from looking at where a link leads.
    GiveToAnotherUser(theirs);
}

PlantedTools PlantTools(mode_t baseMode) {
    PlantedTools planted;
    planted.base = test_support::MakeScratchFolder("planted");
    ::chmod(planted.base.c_str(), baseMode);
    planted.folder = planted.base / "tools";
    fs::create_directory(planted.folder);
    ::chmod(planted.folder.c_str(), 0755);
    for (const char* tool : {"wg-quick", "wg"}) {
        // copy_file carries the source's permission bits along, so the copies can be run just like
        // the originals.
        fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / tool, planted.folder / tool);
    }
    return planted;
}

// One way of offering the tools. The name becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct UntrustedCase {
    const char* name;
    mode_t baseMode;
    // The tools folder and PATH as the caller sets them.
    std::function<std::string(const PlantedTools&)> toolsDir;
    // Both settings are functions because the folder's name is known only after planting. Several
    // of them also change owners or modes as they run, so calling one prepares the case as well as
    // naming the folder.
    std::function<std::string(const PlantedTools&)> path;
};

// GoogleTest finds this overload by the argument's type and uses it in its messages; otherwise it
// would dump the bytes of the struct.
void PrintTo(const UntrustedCase& c, std::ostream* out) {
    *out << c.name;
}

class UntrustedToolsTest : public ::testing::TestWithParam<UntrustedCase> {};

TEST_P(UntrustedToolsTest, ToolsAreNotTakenFromThere) {
    const PlantedTools planted = PlantTools(GetParam().baseMode);
    // Relative entries such as "tools" or "." lead to the planted files only from inside the base.
    // Run from elsewhere, those cases would pass simply because nothing is there.
    const fs::path previous = fs::current_path();
    fs::current_path(planted.base);
    {
        ScopedEnv skip("QUILLMERE_WG_SKIP_SYSTEM_DIRS", "1");
        // In each case of the suite one of the two settings is empty and the other names the
        // planted folder, so a wrongly accepted tool shows which way of searching let it in.
        ScopedEnv toolsDir("QUILLMERE_WG_TOOLS_DIR", GetParam().toolsDir(planted));
        ScopedEnv path("PATH", GetParam().path(planted));
        EXPECT_EQ(FindWgExe(), "");
        EXPECT_EQ(FindWireGuardExe(), "");
    }
    // Going back comes before the removal: a process left in a deleted folder would make the next
    // case's fs::current_path() throw.
    fs::current_path(previous);
    fs::remove_all(planted.base);
}

// For the setting a case does not test. It leaves the planted folder untouched.
std::string Nothing(const PlantedTools&) {
    return "";
}
// Changes nothing, for the cases where the mode of the base alone decides, as with 0777 and 01777.
std::string Folder(const PlantedTools& planted) {
    return planted.folder.string();
}
std::string FolderOfAnotherUser(const PlantedTools& planted) {
    GiveToAnotherUser(planted.folder);
    return planted.folder.string();
}
// The tools folder and its files keep their owner. They are refused all the same, since the owner
// of the parent can rename the folder and put another in its place.
std::string FolderUnderParentOfAnotherUser(const PlantedTools& planted) {
    GiveToAnotherUser(planted.base);
    return planted.folder.string();
}
// The folder stays as planted and only the files change hands: a file's owner can rewrite it
// without any right on the folder.
std::string FilesOfAnotherUser(const PlantedTools& planted) {
    ForEachTool(planted.folder, GiveToAnotherUser);
    return planted.folder.string();
}
// 0775 adds the group's write bit to the files while the folder stays at 0755, so the mode of the
// file itself has to be looked at.
std::string FilesWritableByGroup(const PlantedTools& planted) {
    ForEachTool(planted.folder, [](const fs::path& tool) { ::chmod(tool.c_str(), 0775); });
    return planted.folder.string();
}
std::string LinksToFilesOfAnotherUser(const PlantedTools& planted) {
    LinkToToolsOfAnotherUser(planted);
    return planted.folder.string();
}

// The callbacks run inside the test body, not when the values are built, so the folders exist only
// while their case runs. Joining paths with "/" does not normalise them: ToolsFolderNotCanonical
// really passes "<base>/./tools". In the sticky case others cannot rename or delete the tools
// folder, yet they can still add entries beside it, and refusal is expected there too.
INSTANTIATE_TEST_SUITE_P(
    Places, UntrustedToolsTest,
    ::testing::Values(
        UntrustedCase{"RelativeToolsFolder", 0755, [](const auto&) { return std::string("tools"); },
                      Nothing},
        UntrustedCase{"ToolsFolderNotCanonical", 0755,
                      [](const PlantedTools& p) { return (p.base / "." / "tools").string(); },
                      Nothing},
        UntrustedCase{"ToolsFolderUnderWorldWritableParent", 0777, Folder, Nothing},
        UntrustedCase{"ToolsFolderUnderStickyParent", 01777, Folder, Nothing},
        UntrustedCase{"ToolsFolderWritableByGroup", 0755,
                      [](const PlantedTools& p) {
                          ::chmod(p.folder.c_str(), 0775);
                          // The base stays at 0755 here, so the group's write bit on the tools
                          // folder is the only difference from a folder that would be accepted.
                          return p.folder.string();
                      },
                      Nothing},
        UntrustedCase{"SearchPathCurrentFolderWithDot", 0755, Nothing,
                      [](const PlantedTools& p) { return p.folder.string() + "/."; }},
        UntrustedCase{"SearchPathRelative", 0755, Nothing,
                      [](const auto&) { return std::string("tools:."); }},
        UntrustedCase{"SearchPathUnderWorldWritableParent", 0777, Nothing, Folder},
        UntrustedCase{"ToolsFolderOfAnotherUser", 0755, FolderOfAnotherUser, Nothing},
        UntrustedCase{"SearchPathFolderOfAnotherUser", 0755, Nothing, FolderOfAnotherUser},
        UntrustedCase{"ToolsFolderUnderParentOfAnotherUser", 0755, FolderUnderParentOfAnotherUser,
                      Nothing},
        UntrustedCase{"SearchPathUnderParentOfAnotherUser", 0755, Nothing,
                      FolderUnderParentOfAnotherUser},
        UntrustedCase{"ToolFilesOfAnotherUser", 0755, FilesOfAnotherUser, Nothing},
        UntrustedCase{"SearchPathToolFilesOfAnotherUser", 0755, Nothing, FilesOfAnotherUser},
        UntrustedCase{"ToolFilesWritableByGroup", 0755, FilesWritableByGroup, Nothing},
        UntrustedCase{"SearchPathToolFilesWritableByGroup", 0755, Nothing, FilesWritableByGroup},
        UntrustedCase{"ToolsLinkIntoFolderOfAnotherUser", 0755, LinksToFilesOfAnotherUser, Nothing},
        UntrustedCase{"SearchPathToolsLinkIntoFolderOfAnotherUser", 0755, Nothing,
                      LinksToFilesOfAnotherUser}),
    [](const auto& info) { return std::string(info.param.name); });

// A link in a trusted folder to a program that root alone controls is fine: the tool is then
// named by where it really lives, the file that was checked.
TEST(TrustedToolsTest, LinkToATrustedProgramIsTakenWhereItLives) {
    const PlantedTools planted = PlantTools(0755);
    const fs::path real = planted.base / "real";
    fs::create_directory(real);
    // The same move and link as in LinkToToolsOfAnotherUser but without the change of owner, which
    // is what turns the expected result round.
    ForEachTool(planted.folder, [&](const fs::path& tool) {
        fs::rename(tool, real / tool.filename());
        fs::create_symlink(real / tool.filename(), tool);
    });
    {
        ScopedEnv skip("QUILLMERE_WG_SKIP_SYSTEM_DIRS", "1");
        ScopedEnv toolsDir("QUILLMERE_WG_TOOLS_DIR", planted.folder.string());
        // With a search path that leads nowhere, only the tools folder can supply the programs.
        ScopedEnv path("PATH", "/nonexistent");
        // The answer must be the target and not the link. A caller that starts the returned path
        // then no longer depends on where the link points at that moment.
        EXPECT_EQ(FindWgExe(), (real / "wg").string());
        EXPECT_EQ(FindWireGuardExe(), (real / "wg-quick").string());
    }
    fs::remove_all(planted.base);
}

// What a child sees of the environment, one "NAME=value" per line.
std::string ChildEnvironmentText() {
    // Only the output is passed on. If the child did not run, its lines are absent and the
    // comparison with the fixed text fails.
    const os::ProcessRun run = os::RunProcess({QUILLMERE_TEST_CHILD, "env"}, true, 10000);
    return run.output;
}

// Compared as a whole, so the order of the lines counts and an additional line fails the test. The
// first line is the child's working folder, not a variable: it shows that the child does not start
// in the caller's folder.
constexpr const char* kFixedChildEnvironment =
    "cwd=/\n"
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"
    "LC_ALL=C\n"
    "WG_HIDE_KEYS=always\n";

struct CallerVariable {
    const char* name;
    const char* value;
};

void PrintTo(const CallerVariable& c, std::ostream* out) {
    *out << c.name;
}

class ChildEnvironmentTest : public ::testing::TestWithParam<CallerVariable> {};

// Whatever the caller sets, the child sees only the fixed environment: no loader or shell
// start-up settings, and never keys shown in the tools' output.
TEST_P(ChildEnvironmentTest, CallerVariableDoesNotReachTheChild) {
    // Setting LD_PRELOAD or LD_LIBRARY_PATH here does not disturb the test program, because the
    // loader reads them when a program starts. Only a child that inherited them would be affected.
    ScopedEnv variable(GetParam().name, GetParam().value);
    // Comparing the full text catches both ways of leaking: QUILLMERE_EVIL would add a line, while
    // the caller's PATH would replace the value of a line that is expected anyway.
    EXPECT_EQ(ChildEnvironmentText(), kFixedChildEnvironment);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ChildEnvironmentTest,
    ::testing::Values(CallerVariable{"PATH", "/nonexistent/evil:/usr/bin"},
                      CallerVariable{"LANG", "xx_XX.UTF-8"}, CallerVariable{"QUILLMERE_EVIL", "1"},
                      CallerVariable{"LD_PRELOAD", "/nonexistent/evil.so"},
                      CallerVariable{"LD_LIBRARY_PATH", "/nonexistent/evil"},
                      CallerVariable{"BASH_ENV", "/nonexistent/evil.sh"},
                      CallerVariable{"WG_QUICK_USERSPACE_IMPLEMENTATION", "/tmp/evil-wireguard-go"},
                      CallerVariable{"WG_HIDE_KEYS", "never"},
                      CallerVariable{"WG_HIDE_KEYS", "always"}),
    [](const auto& info) {
        // WG_HIDE_KEYS is tried with two values and test names must differ, so the index is added:
        // WG_HIDE_KEYS_7 and WG_HIDE_KEYS_8.
        return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

// The one variable that may pass from caller to child, and only depending on where its program
// lies. Both folders get the same file under the same name, so the mode 0777 of the second is all
// that differs.
TEST(ChildUserspaceTest, UserspaceImplementationPassesOnlyFromATrustedFolder) {
    const fs::path trusted = test_support::MakeScratchFolder("userspace");
    fs::copy_file(QUILLMERE_TEST_CHILD, trusted / "wireguard-go");
    const fs::path untrusted = test_support::MakeScratchFolder("userspace-open");
    ::chmod(untrusted.c_str(), 0777);
    fs::copy_file(QUILLMERE_TEST_CHILD, untrusted / "wireguard-go");
    {
        ScopedEnv userspace("WG_QUICK_USERSPACE_IMPLEMENTATION",
                            (trusted / "wireguard-go").string());
        // The line break at the end of the searched text makes the whole value match, not just its
        // beginning.
        EXPECT_NE(ChildEnvironmentText().find("WG_QUICK_USERSPACE_IMPLEMENTATION=" +
                                              (trusted / "wireguard-go").string() + "\n"),
                  std::string::npos);
    }
    {
        ScopedEnv userspace("WG_QUICK_USERSPACE_IMPLEMENTATION",
                            (untrusted / "wireguard-go").string());
        // Searches for the name alone, so the variable must be absent altogether; passing it on
        // with another value would fail too.
        EXPECT_EQ(ChildEnvironmentText().find("WG_QUICK_USERSPACE_IMPLEMENTATION"),
                  std::string::npos);
    }
    fs::remove_all(trusted);
    fs::remove_all(untrusted);
}

}  // namespace
}  // namespace quillmere::tunnel
