/*
 * Checks how the endpoint of a wanted kill switch block is read from a line of text and kept in a
 * state file. The parse cases hand literal lines and a fixed namespace to the parser. The file
 * tests save, load and forget a block in a temporary folder that is absent when each test starts.
 * A refusal is shown by spoiling one property of an otherwise good state, so that the nullopt can
 * be put down to that property.
 */
#include "quillmere/tunnel/os/kill_switch_wanted.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace quillmere::tunnel::os {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<TunnelEndpoint> endpoint;
};

class ParseWantedBlockTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWantedBlockTest, ReadsOnlyTheLineItWrites) {
    EXPECT_EQ(ParseWantedBlock(GetParam().text, "net:[4026531840]"), GetParam().endpoint);
}

// Refused lines are near misses of good ones. 2001:0db8::1 is the same address as 2001:db8::1, but
// not in its shortest spelling. Truncated ends in 518, itself a valid port: a reader that did not
// notice the missing rest would take a cut-off 51820 for it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseWantedBlockTest,
    ::testing::Values(
        ParseCase{"Ipv4", "block 192.0.2.1 51820 net:[4026531840]\n",
                  TunnelEndpoint{"192.0.2.1", 51820}},
        ParseCase{"Ipv6", "block 2001:db8::1 443 net:[4026531840]\n",
                  TunnelEndpoint{"2001:db8::1", 443}},
        ParseCase{"NotCanonical", "block 2001:0db8::1 443 net:[4026531840]\n", std::nullopt},
        ParseCase{"HostName", "block vpn.example.net 51820 net:[4026531840]\n", std::nullopt},
        ParseCase{"RuleInAddress", "block 192.0.2.1 accept 51820 net:[4026531840]\n", std::nullopt},
        ParseCase{"PortZero", "block 192.0.2.1 0 net:[4026531840]\n", std::nullopt},
        ParseCase{"NoPort", "block 192.0.2.1 net:[4026531840]\n", std::nullopt},
        ParseCase{"Truncated", "block 192.0.2.1 518", std::nullopt},
        ParseCase{"OtherNamespace", "block 192.0.2.1 51820 net:[4026532000]\n", std::nullopt},
        ParseCase{"NoNamespace", "block 192.0.2.1 51820\n", std::nullopt},
        ParseCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class WantedBlockFileTest : public ::testing::Test {
protected:
    // Leaves the folder absent, so the first save has to create it with the right mode. The
    // process id keeps test processes running side by side apart.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillmere-wanted-" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path file() const { return folder / std::string(kKillSwitchStateFile); }

    fs::path folder;
    const TunnelEndpoint endpoint{"192.0.2.1", 51820};
};

TEST_F(WantedBlockFileTest, SavedBlockIsLoadedUntilForgotten) {
    ASSERT_TRUE(SaveWantedBlock(folder.string(), endpoint));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(LoadWantedBlock(folder.string()), endpoint);
    ForgetWantedBlock(folder.string());
    EXPECT_EQ(LoadWantedBlock(folder.string()), std::nullopt);
}

// Only a file that no one else could have written names a block to raise.
// A test's namespace (or a container sharing /run) records its block; another namespace's
// helper does not raise it.
TEST_F(WantedBlockFileTest, BlockOfAnotherNamespaceIsIgnored) {
    fs::create_directory(folder);
    // create_directory leaves the mode to the umask. Setting 0700 here and 0600 on the file below
    // leaves the namespace as the only ground for refusal.
    fs::permissions(folder, fs::perms::owner_all);
    std::ofstream(file()) << WantedBlockText(endpoint, "net:[1]");
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(LoadWantedBlock(folder.string()), std::nullopt);
}

TEST_F(WantedBlockFileTest, FileOthersCouldWriteIsIgnored) {
    ASSERT_TRUE(SaveWantedBlock(folder.string(), endpoint));
    // With add, the owner's bits stay; the default would replace the whole mode and take away the
    // owner's read permission too.
    fs::permissions(file(), fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(LoadWantedBlock(folder.string()), std::nullopt);
}

TEST_F(WantedBlockFileTest, LinkInPlaceOfTheFileIsIgnored) {
    ASSERT_TRUE(SaveWantedBlock(folder.string(), endpoint));
    // Lies beside the folder, not in it, so TearDown does not reach it and the test removes it
    // itself.
    const fs::path elsewhere = folder.string() + ".target";
    fs::rename(file(), elsewhere);
    fs::create_symlink(elsewhere, file());
    EXPECT_EQ(LoadWantedBlock(folder.string()), std::nullopt);
    fs::remove(elsewhere);
}

TEST_F(WantedBlockFileTest, FolderOthersCouldWriteIsRefused) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec);
    EXPECT_FALSE(SaveWantedBlock(folder.string(), endpoint));
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace quillmere::tunnel::os
