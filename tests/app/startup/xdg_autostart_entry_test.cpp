/*
 * Checks the autostart desktop file that stands for the start-up switch on XDG desktops. The
 * fixture gives each of its tests a fresh temporary folder and a path below it; the tests switch
 * the entry on or off, or change the file behind its back, then look at both the file and
 * isRegistered. The path rule and the file's text are tested through static functions that need no
 * folder.
 */
#include "app/startup/xdg_autostart_entry.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class XdgAutostartEntryTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the Xs, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quillmere-autostart-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        // Neither config nor autostart exists yet, so switching on has to create both parent
        // folders.
        path = folder + "/config/autostart/quillmere.desktop";
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string read(const std::string& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string folder;
    std::string path;
};

// An absolute config folder wins. A missing, relative or empty one falls back to .config under the
// home folder, and with no home either the path is empty.
TEST(XdgAutostartEntryPathTest, FollowsTheXdgConfigFolder) {
    struct Case {
        const char* configHome;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/autostart/quillmere.desktop"},
        {nullptr, "/home/u", "/home/u/.config/autostart/quillmere.desktop"},
        {"relative", "/home/u", "/home/u/.config/autostart/quillmere.desktop"},
        {"", "/home/u", "/home/u/.config/autostart/quillmere.desktop"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XdgAutostartEntry::defaultPath(c.configHome, c.home), c.expected);
    }
}

TEST_F(XdgAutostartEntryTest, SwitchingOnWritesAnEntryThatRunsTheLauncher) {
    XdgAutostartEntry entry(path, "/usr/bin/quillmere");
    EXPECT_FALSE(entry.isRegistered());
    std::string error;
    ASSERT_TRUE(entry.setRegistered(true, error)) << error;
    EXPECT_TRUE(entry.isRegistered());
    const std::string text = read(path);
    // Searching backwards from position 0 can match only at the very start, so the group header
    // must be the first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nExec=/usr/bin/quillmere\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // No file with the .part suffix may stay beside the entry after a successful switch-on.
    EXPECT_FALSE(fs::exists(path + ".part"));
}

TEST_F(XdgAutostartEntryTest, SwitchingOffRemovesTheEntry) {
    XdgAutostartEntry entry(path, "/usr/bin/quillmere");
    std::string error;
    ASSERT_TRUE(entry.setRegistered(true, error)) << error;
    ASSERT_TRUE(entry.setRegistered(false, error)) << error;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(entry.isRegistered());
    // Switching off what is already off is no failure.
    EXPECT_TRUE(entry.setRegistered(false, error)) << error;
}

TEST_F(XdgAutostartEntryTest, ReadsWhatTheSystemHas) {
    XdgAutostartEntry entry(path, "/usr/bin/quillmere");
    std::string error;
    ASSERT_TRUE(entry.setRegistered(true, error)) << error;
    fs::remove(path);
    EXPECT_FALSE(entry.isRegistered());
    {
        // A file that is present but marked Hidden counts as switched off. The temporary stream
        // closes at the end of the statement, so the text is on disk before isRegistered reads it.
        std::ofstream(path) << XdgAutostartEntry::entryText("/usr/bin/quillmere")
                            << "Hidden=true\n";
    }
    EXPECT_FALSE(entry.isRegistered());
    { std::ofstream(path) << XdgAutostartEntry::entryText("/opt/other/quillmere"); }
    // An entry that runs a launcher at another path still counts as registered.
    EXPECT_TRUE(entry.isRegistered());
}

TEST_F(XdgAutostartEntryTest, AFolderThatCannotBeMadeIsAFailureWithAReason) {
    // A file where the autostart folder would go.
    fs::create_directories(folder + "/config");
    // A plain file under this name makes it impossible to create the folder, even for root, which
    // a permission change would not.
    std::ofstream(folder + "/config/autostart") << "not a folder";
    XdgAutostartEntry entry(path, "/usr/bin/quillmere");
    std::string error;
    EXPECT_FALSE(entry.setRegistered(true, error));
    EXPECT_NE(error.find("autostart"), std::string::npos) << error;
    EXPECT_FALSE(entry.isRegistered());
}

TEST(XdgAutostartEntryTextTest, QuotesALauncherWithSpaces) {
    const std::string text = XdgAutostartEntry::entryText("/opt/my apps/quillmere");
    // Unquoted, the space would split the path into a program and an argument.
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/quillmere\"\n"), std::string::npos) << text;
}

}  // namespace
