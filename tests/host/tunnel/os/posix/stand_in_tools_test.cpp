// The stand-in tools keep copies of configuration files, private keys included: only in a
// private state folder, in files of mode 0600 created anew, never through a planted link.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quillmere/tunnel/os/process_runner.h"
#include "support/fake_wg.h"

namespace quillmere::tunnel::os {
namespace {
namespace fs = std::filesystem;

ProcessRun RunStandIn(const std::string& tool, const std::string& verb, const fs::path& target) {
    return RunProcess({(fs::path(QUILLMERE_FAKEWG_DIR) / tool).string(), verb, target.string()},
                      true, 10000);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StandInToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file lies beside the state folder, not in it, and borrows its name. Its stem is also
        // the tunnel's name: a folder "abc" gives "abc.conf" and the tunnel "abc".
        config = fake.state().parent_path() / (fake.state().filename().string() + ".conf");
        std::ofstream(config) << "[Interface]\nPrivateKey = secret=\n";
    }
    void TearDown() override {
        fs::remove(config);
        fs::remove(outside);
    }

    test_support::FakeWg fake;
    fs::path config;
    fs::path outside = fs::temp_directory_path() / "quillmere-stand-in-planted-target";
};

TEST_F(StandInToolsTest, PlantedLinkInTheStateFolderIsNotFollowed) {
    // Clears any leftover first so that the link dangles; if the target exists after the run,
    // something was written through the link.
    fs::remove(outside);
    fs::create_symlink(outside, fake.state() / "installed.conf");
    const ProcessRun run = RunStandIn("wg-quick", "up", config);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_FALSE(fs::exists(outside)) << "the key was written through the link";
    // Equal contents also show that the planted link gave way to a real copy and did not merely
    // stop the tool.
    EXPECT_EQ(ReadAll(fake.state() / "installed.conf"), ReadAll(config));
}

TEST_F(StandInToolsTest, CopiesOfTheConfigurationAreReadableByTheOwnerOnly) {
    ASSERT_EQ(RunStandIn("wg-quick", "up", config).exitCode, 0u);
    for (const fs::path& copy :
         {fake.state() / "installed.conf", fake.state() / "tunnels" / config.stem()}) {
        struct stat info {};
        // lstat looks at the entry itself; stat would follow a link and report the mode of its
        // target.
        ASSERT_EQ(::lstat(copy.c_str(), &info), 0) << copy;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << copy;
    }
}

TEST_F(StandInToolsTest, StateFolderOthersCanEnterIsRefused) {
    // This is mode 0755: others may list and enter the folder but not write to it, and that alone
    // must be enough for a refusal before anything is copied.
    fs::permissions(fake.state(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    const ProcessRun run = RunStandIn("wg-quick", "up", config);
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_FALSE(fs::exists(fake.state() / "installed.conf"));
}

}  // namespace
}  // namespace quillmere::tunnel::os
