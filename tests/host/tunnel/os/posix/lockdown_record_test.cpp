/*
 * Checks how a lockdown record is read from text and kept in a file that must be root's. The parse
 * cases compare whole texts with a record or nullopt. The file tests run save, load and forget on
 * a temporary folder, or plant a file whose content, mode or owner is wrong in one respect. A
 * missing record and a refused one both load as nullopt; the problem text tells them apart, being
 * empty for the first. What the tests create belongs to the user running them, so the file tests
 * need root.
 */
#include "quillmere/tunnel/os/lockdown_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace quillmere::tunnel::os {
namespace {

namespace fs = std::filesystem;

const LockdownRecord kRecord{"api.example.net", {1000, {"198.51.100.7", "2001:db8::7"}, 443, {}}};
constexpr const char* kText =
    "lockdown on\nuid 1000\nbackend api.example.net 443\naddress 198.51.100.7\n"
    "address 2001:db8::7\n";

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<LockdownRecord> record;
};

class ParseLockdownRecordTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLockdownRecordTest, ReadsOnlyWhatItWrites) {
    EXPECT_EQ(ParseLockdownRecord(GetParam().text), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseLockdownRecordTest,
    ::testing::Values(
        ParseCase{"AsWritten", kText, kRecord},
        ParseCase{"LiteralBackend",
                  "lockdown on\nuid 0\nbackend 127.0.0.1 8443\naddress 127.0.0.1\n",
                  LockdownRecord{"127.0.0.1", {0, {"127.0.0.1"}, 8443, {}}}},
        ParseCase{"Off", "lockdown off\nuid 1000\nbackend a.example 443\naddress 192.0.2.1\n",
                  std::nullopt},
        ParseCase{"NoAddress", "lockdown on\nuid 1000\nbackend a.example 443\n", std::nullopt},
        ParseCase{"NotCanonical",
                  "lockdown on\nuid 1000\nbackend a.example 443\naddress 2001:0db8::7\n",
                  std::nullopt},
        ParseCase{"RuleInAddress",
                  "lockdown on\nuid 1000\nbackend a.example 443\naddress 192.0.2.1 accept\n",
                  std::nullopt},
        ParseCase{"RuleInHost",
                  "lockdown on\nuid 1000\nbackend a.example;accept 443\naddress 192.0.2.1\n",
                  std::nullopt},
        ParseCase{"PortZero", "lockdown on\nuid 1000\nbackend a.example 0\naddress 192.0.2.1\n",
                  std::nullopt},
        ParseCase{"PortTooBig",
                  "lockdown on\nuid 1000\nbackend a.example 65536\naddress 192.0.2.1\n",
                  std::nullopt},
        ParseCase{"UidNotANumber",
                  "lockdown on\nuid -1\nbackend a.example 443\naddress 192.0.2.1\n", std::nullopt},
        ParseCase{"UnknownLine",
                  "lockdown on\nuid 1000\nbackend a.example 443\naddress 192.0.2.1\nallow all\n",
                  std::nullopt},
        ParseCase{"Truncated", "lockdown on\nuid 1000\nbackend a.example 443\naddress 192.0.2.1",
                  std::nullopt},
        ParseCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class LockdownRecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillmere-lockdown-" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path file() const { return folder / std::string(kLockdownStateFile); }
    std::optional<LockdownRecord> load() { return LoadLockdownRecord(folder.string(), problem); }
    // Puts a file in place without SaveLockdownRecord, so a test can choose content and mode
    // freely. Both modes are set with chmod because those given at creation are cut by the umask.
    // The folder gets 0700, which leaves the file as the only thing to refuse.
    void plant(const std::string& text, mode_t mode) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        std::ofstream(file()) << text;
        ::chmod(file().c_str(), mode);
    }

    fs::path folder;
    std::string problem;
};

TEST_F(LockdownRecordFileTest, SavedRecordIsRootsAloneAndLoadsUntilForgotten) {
    ASSERT_EQ(::geteuid(), 0u) << "the record is root's: run as root";
    ASSERT_TRUE(SaveLockdownRecord(folder.string(), kRecord));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits, so the mode must be exactly 0600 with
    // none of them set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(load(), kRecord);
    EXPECT_EQ(problem, "");
    ForgetLockdownRecord(folder.string());
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(problem, "") << "no record is not a problem";
}

struct ModeCase {
    const char* name;
    mode_t mode;
    bool loads;
};

// Adds the parameter through WithParamInterface, as the fixture already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class LockdownRecordModeTest : public LockdownRecordFileTest,
                               public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LockdownRecordModeTest, OnlyAFileNoOneButRootCanChangeIsRead) {
    plant(kText, GetParam().mode);
    EXPECT_EQ(load().has_value(), GetParam().loads);
    EXPECT_EQ(problem.empty(), GetParam().loads) << problem;
}

// Reading by others is allowed, writing is not. The last two cases give no one else write access
// and are still refused: 0700 adds the owner's execute bit to 0600, and 04600 adds set-uid.
INSTANTIATE_TEST_SUITE_P(Modes, LockdownRecordModeTest,
                         ::testing::Values(ModeCase{"OwnerOnly", 0600, true},
                                           ModeCase{"ReadableByAll", 0644, true},
                                           ModeCase{"GroupWritable", 0660, false},
                                           ModeCase{"WorldWritable", 0606, false},
                                           ModeCase{"Executable", 0700, false},
                                           ModeCase{"SetUid", 04600, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockdownRecordFileTest, AFileOfAnotherUserIsRefused) {
    plant(kText, 0600);
    ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_NE(problem.find("is not a file of root's"), std::string::npos) << problem;
}

// The file itself is in order here. Whoever can write to its folder could put another file in its
// place, so the folder's mode counts for loading as well as saving.
TEST_F(LockdownRecordFileTest, AFolderOthersCanWriteIsRefusedForReadAndWrite) {
    plant(kText, 0600);
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_NE(problem.find("is not a folder of root's"), std::string::npos) << problem;
    EXPECT_FALSE(SaveLockdownRecord(folder.string(), kRecord));
}

TEST_F(LockdownRecordFileTest, ALinkIsNotFollowed) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    // The target would load if it stood at the file's own place: good text, mode 0600, inside a
    // 0700 folder. Only the link can be the reason for the refusal.
    const fs::path target = folder / "elsewhere";
    std::ofstream(target) << kText;
    ::chmod(target.c_str(), 0600);
    fs::create_symlink(target, file());
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_FALSE(problem.empty());
}

TEST_F(LockdownRecordFileTest, DamagedContentIsRefusedWithAReason) {
    plant("lockdown on\nuid 1000\nbackend api.example.net 443\naddress nowhere\n", 0600);
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_NE(problem.find("does not hold a lockdown record"), std::string::npos) << problem;
}

// The parser refuses a text without an address line, so such a record could be saved but never
// loaded again. The save has to fail before it leaves a file behind.
TEST_F(LockdownRecordFileTest, ARecordWithoutAddressesIsNotWritten) {
    EXPECT_FALSE(SaveLockdownRecord(folder.string(), {"api.example.net", {1000, {}, 443, {}}}));
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace quillmere::tunnel::os
