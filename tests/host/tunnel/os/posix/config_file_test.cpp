/*
 * Checks how the tunnel's config, which holds a private key, is written on POSIX systems: who can
 * read it, which folders are refused, and what remains after a failure. The fixture removes the
 * real /var/lib/Quillmere, asks for the config folder again and lets each test spoil the folder or
 * file before WriteSample runs. Since it works in that system folder and gives it to another user,
 * it needs root's rights. The cases at the end check the choice of the base folder from plain
 * arguments, without touching the disk.
 */
#include "quillmere/tunnel/os/config_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "quillmere/tunnel/os/config_location.h"
#include "quillmere/tunnel/tunnel_config.h"
#include "support/config_file_helpers.h"
#include "support/log_capture.h"

namespace quillmere::tunnel {
namespace {

namespace fs = std::filesystem;
using test_support::LogCapture;

// Returns the path of the written file, or an empty one when the write was refused or failed; the
// tests below take that as the verdict.
NativeString WriteSample() {
    return WriteTunnelConfig({"privateKey000000000000000000000000000000000=", "clientKey=",
                              "serverKey0000000000000000000000000000000000=", "192.0.2.1:51820", "",
                              "", "10.7.0.5/32"});
}

// Uses lstat so that a symlink is reported as itself and not as its target. The mask 07777 keeps
// the set-id and sticky bits, so an unexpected one of these fails the comparison too.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

class PosixConfigFileTest : public ::testing::Test {
protected:
    // A fresh folder each time: what an earlier run left says nothing about how it is made.
    void SetUp() override {
        // Passing an error_code keeps a failed removal from throwing out of SetUp.
        std::error_code ignored;
        fs::remove_all("/var/lib/Quillmere", ignored);
        // This call has to create the folder as well as name it: RefusedFolderTest changes its
        // mode and owner straight away.
        folder = fs::path(GetConfigDirectory());
    }
    // Takes back the owner and mode that a refused-folder case set, before the config is removed.
    // The results are ignored because a test may already have removed the folder.
    void TearDown() override {
        ::chown(folder.c_str(), ::geteuid(), ::getegid());
        ::chmod(folder.c_str(), 0700);
        test_support::RemoveConfig();
    }

    fs::path folder;
};

TEST_F(PosixConfigFileTest, FolderIsPrivateAndFileReadableByOwnerOnly) {
    LogCapture capture;
    ASSERT_FALSE(WriteSample().empty()) << capture.text();
    EXPECT_EQ(folder, fs::path("/var/lib/Quillmere"));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(test_support::ConfigPath()), 0600u);
}

// The mode given to open() counts only when the call creates the file, so a file that exists with
// 0644 has to be tightened separately.
TEST_F(PosixConfigFileTest, ExistingLooseFileIsTightenedOnRewrite) {
    {
        std::ofstream loose(test_support::ConfigPath());
        loose << "old";
    }
    ::chmod(test_support::ConfigPath().c_str(), 0644);
    LogCapture capture;
    ASSERT_FALSE(WriteSample().empty()) << capture.text();
    EXPECT_EQ(ModeOf(test_support::ConfigPath()), 0600u);
}

// Each case breaks one rule alone: the mode lets others write, or the mode is a correct 0700 but
// the owner is another user.
struct RefusedFolderCase {
    const char* name;
    mode_t mode;
    uid_t owner;
};

class RefusedFolderTest : public PosixConfigFileTest,
                          public ::testing::WithParamInterface<RefusedFolderCase> {};

TEST_P(RefusedFolderTest, FolderOthersCanChangeIsRefused) {
    ASSERT_EQ(::chmod(folder.c_str(), GetParam().mode), 0);
    // A group of -1 tells chown to leave the group as it is.
    ASSERT_EQ(::chown(folder.c_str(), GetParam().owner, static_cast<gid_t>(-1)), 0);
    LogCapture capture;
    EXPECT_TRUE(WriteSample().empty());
    // Error 1 is EPERM.
    EXPECT_TRUE(
        test_support::HasLogLine(capture.text(), "ERROR: CreateFileW failed for config (error: 1)"))
        << capture.text();
    EXPECT_FALSE(test_support::ConfigExists());
}

INSTANTIATE_TEST_SUITE_P(Folders, RefusedFolderTest,
                         ::testing::Values(RefusedFolderCase{"WorldWritable", 0777, 0},
                                           RefusedFolderCase{"GroupWritable", 0770, 0},
                                           RefusedFolderCase{"OwnedBySomeoneElse", 0700, 65534}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PosixConfigFileTest, SymlinkAtTheFolderPathIsNotFollowed) {
    // The target is a private 0700 folder, so its permissions give no ground for a refusal; the
    // link itself must be the reason.
    const fs::path target = folder.string() + "-elsewhere";
    fs::remove_all(folder);
    fs::create_directory(target);
    fs::permissions(target, fs::perms::owner_all);
    fs::create_directory_symlink(target, folder);
    LogCapture capture;
    EXPECT_TRUE(WriteSample().empty());
    EXPECT_TRUE(fs::is_empty(target));
    fs::remove(folder);
    fs::remove_all(target);
}

// A full disk writes only part of the file: that is a failed write, and nothing is left.
TEST_F(PosixConfigFileTest, ShortWriteFailsAndLeavesNoFile) {
    struct sigaction ignore {};
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, write() reports the failure and the code under test can handle it.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previousLimit{};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    // 64 bytes are too few for a sample with two keys of more than 40 characters, so the write
    // starts and then falls short. The hard limit stays as it was, so that the soft one can be
    // raised again afterwards.
    const rlimit small{64, previousLimit.rlim_max};
    LogCapture capture;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Nothing is asserted until the limit and the signal action are restored, since both apply to
    // the whole process, the test's own output files included.
    const NativeString path = WriteSample();
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
    // The log capture's own file is cut short by the same limit: only the outcome is checked.
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(test_support::ConfigExists());
}

TEST_F(PosixConfigFileTest, SymlinkAtTheFilePathIsNotFollowed) {
    const fs::path target = fs::temp_directory_path() / "quillmere-symlink-target";
    {
        std::ofstream out(target);
        out << "keep";
    }
    fs::create_symlink(target, test_support::ConfigPath());
    LogCapture capture;
    EXPECT_TRUE(WriteSample().empty());
    // Error 40 is ELOOP on Linux, which open() gives for a symlink at the last part of the path
    // when told not to follow it.
    EXPECT_TRUE(test_support::HasLogLine(capture.text(),
                                         "ERROR: CreateFileW failed for config (error: 40)"))
        << capture.text();
    std::ifstream in(target);
    std::string content;
    in >> content;
    // Had the link been followed, the target would have been cut to nothing or overwritten.
    EXPECT_EQ(content, "keep");
    fs::remove(target);
}

}  // namespace
}  // namespace quillmere::tunnel

namespace quillmere::tunnel::os {
namespace {

struct BaseFolderCase {
    const char* name;
    bool systemFolderExists;
    bool runningAsRoot;
    // Null stands for a variable that is not set.
    const char* tmpdir;
    std::string expected;
};

// GoogleTest finds this by argument lookup when it prints a case; without it the struct would
// appear as raw bytes.
void PrintTo(const BaseFolderCase& c, std::ostream* out) {
    *out << c.name;
}

class ConfigBaseFolderTest : public ::testing::TestWithParam<BaseFolderCase> {};

// A caller of a root process chooses its TMPDIR; the key file never goes where it points.
TEST_P(ConfigBaseFolderTest, RootNeverTakesTheTemporaryFolder) {
    const BaseFolderCase& c = GetParam();
    EXPECT_EQ(ConfigBaseFolder(c.systemFolderExists, c.runningAsRoot, c.tmpdir), c.expected);
}

// An existing system folder wins for root and user alike. Without one, root still gets /var/lib,
// while a user gets TMPDIR if it is an absolute path: "/home/u/tmp" is taken, but "tmp" and null
// both fall back to /tmp.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigBaseFolderTest,
    ::testing::Values(
        BaseFolderCase{"SystemFolder", true, true, "/home/u/tmp", "/var/lib"},
        BaseFolderCase{"SystemFolderForUser", true, false, "/home/u/tmp", "/var/lib"},
        BaseFolderCase{"RootWithoutSystemFolder", false, true, "/home/u/tmp", "/var/lib"},
        BaseFolderCase{"UserWithoutSystemFolder", false, false, "/home/u/tmp", "/home/u/tmp"},
        BaseFolderCase{"UserWithRelativeTmpdir", false, false, "tmp", "/tmp"},
        BaseFolderCase{"UserWithoutTmpdir", false, false, nullptr, "/tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::tunnel::os
