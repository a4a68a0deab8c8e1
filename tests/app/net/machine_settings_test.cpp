/*
 * Checks MachineSettings at two levels: parse on text held in memory, and load on real files. Two
 * parameterized suites each run one test body over a table of named cases, while a
 * ConsoleLog::Capture lets the body check the log lines along with the returned values. The file
 * suite builds a fresh folder per case, lets the case alter it, and only then calls load. A last
 * test covers a path that does not exist.
 */
#include "app/net/machine_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/log/console_log.h"

#include <gtest/gtest.h>

namespace {

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// ---- the file's text ------------------------------------------------------------------

struct TextCase {
    std::string name;
    std::string text;
    // nullopt means the setting must come back unset, which differs from an empty string:
    // "api_base_url =" has to give nullopt.
    std::optional<std::string> baseUrl;
    std::optional<std::string> extraCaFile;
    std::optional<std::string> loggedProblem;  // a log line with this text, or none at all
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class MachineSettingsTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MachineSettingsTextTest, ReadsNameValueLines) {
    const ConsoleLog::Capture log;

    // The path is only a label here, since the text is passed in directly. It comes back in source
    // and at the front of a logged problem.
    const MachineSettings settings = MachineSettings::parse(GetParam().text, "/etc/q.conf");

    EXPECT_EQ(settings.baseUrl, GetParam().baseUrl);
    EXPECT_EQ(settings.extraCaFile, GetParam().extraCaFile);
    EXPECT_EQ(settings.source, "/etc/q.conf");
    if (GetParam().loggedProblem) {
        EXPECT_TRUE(anyLineHas(log.lines(), *GetParam().loggedProblem)) << GetParam().name;
    } else {
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MachineSettingsTextTest,
    ::testing::Values(
        TextCase{"Empty", "", std::nullopt, std::nullopt, std::nullopt},
        TextCase{"AsShipped", "# comment\n#api_base_url = https://x.example\n\n", std::nullopt,
                 std::nullopt, std::nullopt},
        TextCase{"Both", "api_base_url = https://vpn.example\nextra_ca_file=/etc/ca.pem\n",
                 "https://vpn.example", "/etc/ca.pem", std::nullopt},
        TextCase{"BlanksAndCarriageReturns", "  api_base_url\t=  https://vpn.example  \r\n",
                 "https://vpn.example", std::nullopt, std::nullopt},
        TextCase{"LastOneCounts",
                 "api_base_url = https://a.example\napi_base_url = https://b.example",
                 "https://b.example", std::nullopt, std::nullopt},
        TextCase{"EmptyValueMeansUnset", "api_base_url =\n", std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"UnknownName", "api_url = https://a.example\n", std::nullopt, std::nullopt,
                 "/etc/q.conf line 1 is ignored: unknown setting \"api_url\""},
        TextCase{"NoEqualsSign", "\n# x\napi_base_url https://a.example\n", std::nullopt,
                 std::nullopt, "/etc/q.conf line 3 is ignored: it is not \"name = value\""}),
    [](const auto& info) { return info.param.name; });

// ---- which files are trusted ------------------------------------------------------------

// A root-only folder with a settings file in it; the case may loosen either.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/machine-settings-XXXXXX";
        _folder = ::mkdtemp(name);
        ::chmod(_folder.c_str(), 0755);
        _file = _folder + "/quillmere.conf";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // load reads it. The explicit chmod calls keep the umask from deciding the modes.
        std::ofstream(_file) << "api_base_url = https://vpn.example\n";
        ::chmod(_file.c_str(), 0644);
    }
    // A copy would delete the folder as soon as it went away, so the cases take this object by
    // reference.
    ~ScratchFolder() { std::filesystem::remove_all(_folder); }
    const std::string& folder() const { return _folder; }
    const std::string& file() const { return _file; }

private:
    std::string _folder;
    std::string _file;
};

// chown takes the bare number, so no account with this id has to exist; what matters to the cases
// is that it is not 0.
constexpr uid_t kSomeUser = 65534;

struct TrustCase {
    std::string name;
    // Runs after the folder is complete and before load. It changes what is on disk, not the
    // object, whose paths stay the same.
    std::function<void(const ScratchFolder&)> loosen;
    bool trusted;
};

void PrintTo(const TrustCase& c, std::ostream* out) {
    *out << c.name;
}

class MachineSettingsTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(MachineSettingsTrustTest, ReadsOnlyAFileThatOnlyRootCanChange) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of root and of another user";
    }
    const ScratchFolder scratch;
    GetParam().loosen(scratch);
    const ConsoleLog::Capture log;

    const MachineSettings settings = MachineSettings::load(scratch.file());

    if (GetParam().trusted) {
        EXPECT_EQ(settings.baseUrl, "https://vpn.example");
        EXPECT_TRUE(log.lines().empty());
    } else {
        EXPECT_TRUE(settings.empty());
        // Empty settings alone would also fit a missing file, which is passed over silently; the
        // log line shows that this file was found and refused.
        EXPECT_TRUE(anyLineHas(log.lines(), scratch.file() +
                                                " is ignored: it is not a file that only root "
                                                "can change"));
    }
}

// Each refused case departs from the accepted 0755 folder and 0644 file in one respect. The folder
// counts too, because whoever can write to it can swap in another file, even where the file itself
// is root's and 0644.
INSTANTIATE_TEST_SUITE_P(
    Files, MachineSettingsTrustTest,
    ::testing::Values(
        TrustCase{"RootsFile", [](const ScratchFolder&) {}, true},
        TrustCase{"WritableByOthers",
                  [](const ScratchFolder& s) { ::chmod(s.file().c_str(), 0666); }, false},
        TrustCase{"WritableByGroup",
                  [](const ScratchFolder& s) { ::chmod(s.file().c_str(), 0664); }, false},
        TrustCase{"AnotherUsersFile",
                  [](const ScratchFolder& s) { ::chown(s.file().c_str(), kSomeUser, 0); }, false},
        TrustCase{"AnotherUsersFolder",
                  [](const ScratchFolder& s) { ::chown(s.folder().c_str(), kSomeUser, 0); }, false},
        TrustCase{"FolderWritableByOthers",
                  [](const ScratchFolder& s) { ::chmod(s.folder().c_str(), 0777); }, false},
        TrustCase{"ALink",
                  [](const ScratchFolder& s) {
                      // Renaming keeps the owner and mode, so the link's target would still pass
                      // by itself and the link is the only ground for refusal.
                      std::filesystem::rename(s.file(), s.folder() + "/real.conf");
                      std::filesystem::create_symlink(s.folder() + "/real.conf", s.file());
                  },
                  false},
        // Neither may hang the client's start or be read as settings.
        TrustCase{"AFifo",
                  [](const ScratchFolder& s) {
                      // mkfifo fails on a name that exists, so the regular file goes first. A
                      // plain blocking open for reading would wait for a writer, and none ever
                      // comes here.
                      std::filesystem::remove(s.file());
                      ::mkfifo(s.file().c_str(), 0644);
                  },
                  false},
        TrustCase{"AFolder",
                  [](const ScratchFolder& s) {
                      std::filesystem::remove(s.file());
                      std::filesystem::create_directory(s.file());
                  },
                  false}),
    [](const auto& info) { return info.param.name; });

// Having no file is a normal state, so unlike a refused file it must leave no log line. This test
// needs no root.
TEST(MachineSettingsTest, NoFileMeansNoSettingsAndNoLine) {
    const ConsoleLog::Capture log;

    const MachineSettings settings = MachineSettings::load("/nonexistent/quillmere.conf");

    EXPECT_TRUE(settings.empty());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
