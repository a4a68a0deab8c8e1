/*
 * Tests the desktop entry that starts the program at login: where its file belongs, what text it
 * holds, and how switching it on and off changes the disk. The fixture gives each test its own
 * temporary folder, while the path and text tests need no files. The quoting tests go further than
 * matching text: they decode the Exec line back into a program path and compare that with the path
 * put in.
 */
#include "app/startup/xdg_autostart_entry.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class XdgAutostartEntryTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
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

TEST(XdgAutostartEntryPathTest, FollowsTheXdgConfigFolder) {
    struct Case {
        const char* configHome;
        const char* home;
        std::string expected;
    };
    // A relative or empty config folder counts as unset and falls back to .config under home; with
    // neither value given, the path is empty.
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
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    // The newlines on both sides pin the whole line, so an added argument or quotes would fail
    // here.
    EXPECT_NE(text.find("\nExec=/usr/bin/quillmere\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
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
    // Deleting the file behind the object's back shows that isRegistered looks at the disk and
    // doesn't remember the last switch.
    fs::remove(path);
    EXPECT_FALSE(entry.isRegistered());
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // isRegistered reads it.
        std::ofstream(path) << XdgAutostartEntry::entryText("/usr/bin/quillmere")
                            << "Hidden=true\n";
    }
    EXPECT_FALSE(entry.isRegistered());
    { std::ofstream(path) << XdgAutostartEntry::entryText("/opt/other/quillmere"); }
    // An entry naming another launcher path still counts as registered.
    EXPECT_TRUE(entry.isRegistered());
}

TEST_F(XdgAutostartEntryTest, AFolderThatCannotBeMadeIsAFailureWithAReason) {
    // A file where the autostart folder would go.
    fs::create_directories(folder + "/config");
    std::ofstream(folder + "/config/autostart") << "not a folder";
    XdgAutostartEntry entry(path, "/usr/bin/quillmere");
    std::string error;
    EXPECT_FALSE(entry.setRegistered(true, error));
    EXPECT_NE(error.find("autostart"), std::string::npos) << error;
    EXPECT_FALSE(entry.isRegistered());
}

TEST(XdgAutostartEntryTextTest, QuotesALauncherWithSpaces) {
    const std::string text = XdgAutostartEntry::entryText("/opt/my apps/quillmere");
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/quillmere\"\n"), std::string::npos) << text;
}

// The program an Exec line runs, read as desktop environments read it (checked against gio
// launch): first the string value's escapes (\\ is one backslash), then the Exec argument's
// double quotes, inside which a backslash takes the next character as it is.
std::optional<std::string> ExecProgram(const std::string& text) {
    // The leading newline keeps a key that merely ends in Exec, such as TryExec, from matching.
    const auto start = text.find("\nExec=");
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const auto end = text.find('\n', start + 1);
    // Six is the length of the newline plus "Exec=". Without a closing newline, end is npos and
    // the oversized count makes substr run to the end of the text.
    const std::string raw = text.substr(start + 6, end - start - 6);
    std::string value;
    // Four backslashes in the file become two here and one in the quote pass below; likewise \\$
    // becomes \$ and then $.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            value += next == 's' ? ' ' : next == 't' ? '\t' : next;
        } else {
            value += raw[i];
        }
    }
    // An unquoted value passes only if it has no character that needs quoting.
    if (value.size() < 2 || value.front() != '"') {
        return value.find_first_of(" \"`$\\") == std::string::npos ? std::optional(value)
                                                                   : std::nullopt;
    }
    std::string program;
    // The bound leaves out the last character, checked separately as the closing quote, and keeps
    // value[i + 1] in range.
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\') {
            if (std::string_view("\"`$\\").find(value[i + 1]) == std::string_view::npos) {
                return std::nullopt;
            }
            ++i;
        } else if (std::string_view("\"`$").find(value[i]) != std::string_view::npos) {
            return std::nullopt;  // must have been escaped
        }
        program += value[i];
    }
    return value.back() == '"' ? std::optional(program) : std::nullopt;
}

TEST(XdgAutostartEntryTextTest, ALauncherPathWithReservedCharactersRunsThatVeryPath) {
    const std::string paths[] = {
        "/opt/quillmere/bin/quillmere",
        "/opt/my apps/quillmere",
        "/home/a\"b/quillmere",
        "/home/$HOME/quillmere",
        "/home/`id`/quillmere",
        "/home/back\\slash/quillmere",
        "/home/all \" $ ` \\ of them/quillmere",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A path escaped for the quotes but not for the string value decodes to nullopt or a
        // different path, so either missing layer shows up.
        EXPECT_EQ(ExecProgram(XdgAutostartEntry::entryText(path)), std::optional(path))
            << XdgAutostartEntry::entryText(path);
    }
}

}  // namespace
