/*
 * Small installed layouts are built on disk, loosened in one place each, and given to
 * InstalledFolderProblem. The answer must be empty when only root can change the files, and
 * otherwise must name the loosened path and the reason. Each case works on its own temporary tree,
 * which is removed afterwards. Ownership matters, so the table needs root and is skipped without
 * it.
 */
#include "installed_folder_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// An installed layout in miniature below a root-only folder: <top>/quillmere/tolvek_app and
// <top>/quillmere/data/app.so, with a link to a file outside as the fonts are.
class Layout {
public:
    Layout() {
        // mkdtemp writes the random part over the X characters, so this must be a writable array.
        // The folder comes with mode 0700 and is opened to 0755 to look like a normal parent
        // folder.
        char name[] = "/tmp/installed-folder-XXXXXX";
        _top = ::mkdtemp(name);
        ::chmod(_top.c_str(), 0755);
        std::filesystem::create_directories(data());
        // The temporary stream closes at the end of the statement. The explicit modes set
        // afterwards make the tree independent of the umask of whoever runs the test.
        std::ofstream(program()) << "program";
        std::ofstream(module()) << "module";
        ::chmod(program().c_str(), 0755);
        ::chmod(module().c_str(), 0644);
        ::chmod(folder().c_str(), 0755);
        ::chmod(data().c_str(), 0755);
        std::filesystem::create_symlink("/etc/hostname", data() + "/font.otf");
    }
    // remove_all deletes a link and not its target, so /etc/hostname is left alone.
    ~Layout() { std::filesystem::remove_all(_top); }
    const std::string& top() const { return _top; }
    std::string folder() const { return _top + "/quillmere"; }
    std::string data() const { return folder() + "/data"; }
    std::string program() const { return folder() + "/tolvek_app"; }
    std::string module() const { return data() + "/app.so"; }

private:
    std::string _top;
};

constexpr uid_t kSomeUser = 65534;

// An empty problem means that the layout must pass; otherwise the expected answer is the returned
// path followed directly by this text, hence its leading space.
struct FolderCase {
    std::string name;
    std::function<std::string(const Layout&)> loosen;  // returns the path it made unsafe
    std::string problem;                               // what the answer says about that path
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class InstalledFolderCheckTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(InstalledFolderCheckTest, NamesWhatAUserOtherThanRootCouldChange) {
    // Only root can give files to another user, and a tree made by an ordinary user would fail
    // even the clean case.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of root and of another user";
    }
    const Layout layout;
    const std::string path = GetParam().loosen(layout);

    const std::string problem = quillmere::host::InstalledFolderProblem(layout.folder());

    if (GetParam().problem.empty()) {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_EQ(problem, path + GetParam().problem);
    }
}

std::string chmodded(const std::string& path, mode_t mode) {
    ::chmod(path.c_str(), mode);
    return path;
}

// lchown changes a link itself. Plain chown would follow font.otf and change the owner of
// /etc/hostname.
std::string chowned(const std::string& path) {
    ::lchown(path.c_str(), kSomeUser, kSomeUser);
    return path;
}

// With the sticky bit, users cannot rename or delete entries of others, so mode 01777 is accepted
// for a folder above, as /tmp has it. In the installed folder itself users could still add files,
// so the same mode is refused there.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InstalledFolderCheckTest,
    ::testing::Values(
        FolderCase{"RootOnly", [](const Layout&) { return std::string(); }, ""},
        FolderCase{"StickyFoldersAboveAreFine",
                   [](const Layout& l) { return chmodded(l.top(), 01777); }, ""},
        FolderCase{"FolderWritableByOthers",
                   [](const Layout& l) { return chmodded(l.folder(), 0777); },
                   " is writable by users other than root (mode 0777)"},
        FolderCase{"StickyIsNotEnoughForTheFolderItself",
                   [](const Layout& l) { return chmodded(l.folder(), 01777); },
                   " is writable by users other than root (mode 1777)"},
        FolderCase{"DataWritableByGroup", [](const Layout& l) { return chmodded(l.data(), 0775); },
                   " is writable by users other than root (mode 0775)"},
        FolderCase{"ModuleWritableByOthers",
                   [](const Layout& l) { return chmodded(l.module(), 0646); },
                   " is writable by users other than root (mode 0646)"},
        FolderCase{"ProgramOfAnotherUser", [](const Layout& l) { return chowned(l.program()); },
                   " belongs to user 65534, not root"},
        FolderCase{"LinkOfAnotherUser",
                   [](const Layout& l) { return chowned(l.data() + "/font.otf"); },
                   " belongs to user 65534, not root"},
        FolderCase{"FolderAboveOfAnotherUser", [](const Layout& l) { return chowned(l.top()); },
                   " belongs to user 65534, not root"},
        FolderCase{"FolderAboveWritableByOthers",
                   [](const Layout& l) { return chmodded(l.top(), 0777); },
                   " is writable by users other than root (mode 0777)"}),
    [](const auto& info) { return info.param.name; });

// A plain TEST outside the table, so it also runs without root.
TEST(InstalledFolderCheckTest, AMissingFolderIsAProblem) {
    EXPECT_EQ(quillmere::host::InstalledFolderProblem("/nonexistent/quillmere"),
              "/nonexistent/quillmere cannot be examined");
}

}  // namespace
