// The extra trust anchors as root: refused whenever another user could have chosen or changed
// them, and whenever they cannot be checked at all.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/net/ca_file_check.h"
#include "app/net/http_client.h"
#include "tests/app/support/canned_http_server.h"
#include "tests/app/support/task_runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

namespace {

// A throw-away self-signed certificate: only its being a readable anchor matters.
constexpr char kAnchorPem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBlzCCAT2gAwIBAgIUV6HdF8OfOCZR6PTs10jIsseRCbcwCgYIKoZIzj0EAwIw\n"
    "IDEeMBwGA1UEAwwVUXVpbGxtZXJlIHRlc3QgYW5jaG9yMCAXDTI2MTIxNTE5NTg1\n"
    "NloYDzIxMjYxMTIxMTk1ODU2WjAgMR4wHAYDVQQDDBVRdWlsbG1lcmUgdGVzdCBh\n"
    "bmNob3IwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAASAGIuJmKjAcRegbM9X+M1L\n"
    "cOTaN8Ug6Ew8Z6j6FtQ3a3FLNkLiJVLd5SQj3CF1PI9lcWAzPTN9IeUEzifWaaJS\n"
    "o1MwUTAdBgNVHQ4EFgQUmjFsjPvZ5Ct/BUuEfRK4eJdJHhYwHwYDVR0jBBgwFoAU\n"
    "mjFsjPvZ5Ct/BUuEfRK4eJdJHhYwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQD\n"
    "AgNIADBFAiEAsdTMCae6JClzy9+xRiQDxF5tcrdBqmOXWt2gPH5BnOkCICZ8pwMm\n"
    "ln/b1DG2C5wIB4ifqo8qW1fu8ewoRk4A7Kxg\n"
    "-----END CERTIFICATE-----\n";

// Parts of the refusal's text, looked for inside the failure's message. They keep the two reasons
// apart, so a case cannot pass because the file was refused for the wrong one.
constexpr char kChangeable[] = "can be changed by another user";
constexpr char kUnreadable[] = "cannot be read";

// A user id no account has, so a file given to it belongs to "another user".
uid_t unusedUid() {
    uid_t uid = 47000;
    // Walks up until the account database has no entry: were 47000 and 47001 taken, 47002 would be
    // returned.
    while (::getpwuid(uid) != nullptr) {
        ++uid;
    }
    return uid;
}

// Where a case builds its files: a private folder of root's, removed afterwards even when a
// case made paths longer than the system's path limit.
class Scene {
public:
    // The base folder's descriptor goes in first, so current() has something to return before
    // folder() is called.
    Scene() : _base(QDir::tempPath() + "/ca-check-XXXXXX") {
        _folders.push_back(::open(base().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // Undoes the scene through descriptors, since the full paths of the deep cases are too long to
    // use. Names are removed before the folders are closed, because they are relative to those
    // same descriptors. QTemporaryDir then removes the emptied base folder when the members are
    // destroyed.
    ~Scene() {
        // Deepest first, each name relative to its folder.
        for (auto entry = _made.rbegin(); entry != _made.rend(); ++entry) {
            ::unlinkat(entry->folder, entry->name.c_str(), entry->isFolder ? AT_REMOVEDIR : 0);
        }
        for (const int fd : _folders) {
            ::close(fd);
        }
        if (_held >= 0) {
            ::close(_held);
        }
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::string base() const { return _base.path().toStdString(); }
    // The name set last by file(), link(), missing() or openAndDelete(), so the order of calls in
    // a case decides what the client is given.
    std::string path() const { return _path; }

    // Goes one folder down, made with this mode (umask aside).
    void folder(const std::string& name, mode_t mode) {
        // Made private first and given its real mode afterwards, because mkdirat applies the
        // umask: with a umask of 022, asking for 0777 would give 0755, and others could not write
        // to the folder at all.
        ASSERT_EQ(::mkdirat(current(), name.c_str(), 0700), 0) << name;
        // Recorded before the checks that follow, so a failure there still leaves the folder to
        // the destructor. current() is the parent here; once the new descriptor is pushed it is
        // the folder itself.
        _made.push_back({current(), name, true});
        ASSERT_EQ(::fchmodat(current(), name.c_str(), mode, 0), 0);
        const int next = ::openat(current(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        _folders.push_back(next);
        _relative += "/" + name;
    }
    void file(const std::string& name, mode_t mode, uid_t owner = 0,
              const std::string& text = kAnchorPem) {
        const int fd = ::openat(current(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        _made.push_back({current(), name, false});
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Giving a file to another user needs root's rights. The group is set to root's, and
        // fchmod then sets the mode free of the umask, so 0602 stays 0602.
        ASSERT_EQ(::fchown(fd, owner, 0), 0);
        ASSERT_EQ(::fchmod(fd, mode), 0);
        ::close(fd);
        _path = base() + _relative + "/" + name;
    }
    // The target is stored as given and not looked up; a relative one counts from the folder the
    // link lies in.
    void link(const std::string& name, const std::string& target, uid_t owner = 0) {
        ASSERT_EQ(::symlinkat(target.c_str(), current(), name.c_str()), 0);
        _made.push_back({current(), name, false});
        // AT_SYMLINK_NOFOLLOW gives away the link itself; without it the file behind the link
        // would change hands.
        ASSERT_EQ(::fchownat(current(), name.c_str(), owner, 0, AT_SYMLINK_NOFOLLOW), 0);
        _path = base() + _relative + "/" + name;
    }
    // A name in the current folder with nothing behind it.
    void missing(const std::string& name) { _path = base() + _relative + "/" + name; }
    // The file just made, held open and deleted: reachable only as /proc/self/fd/N.
    void openAndDelete() {
        // Has to follow file() directly: it opens _path and takes the last entry of _made to be
        // that same file.
        _held = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(_held, 0);
        ASSERT_EQ(::unlinkat(current(), _made.back().name.c_str(), 0), 0);
        _made.pop_back();
        // Works because the client runs in this process, and the descriptor stays open until the
        // scene ends.
        _path = "/proc/self/fd/" + std::to_string(_held);
    }

private:
    // One name to remove again. The folder is a descriptor borrowed from _folders.
    struct Made {
        int folder;
        std::string name;
        bool isFolder;
    };

    // The innermost folder so far. A scene goes down and not back up, so a second folder lies
    // inside the first.
    int current() const { return _folders.back(); }

    QTemporaryDir _base;
    std::vector<int> _folders;
    std::vector<Made> _made;
    std::string _relative;
    std::string _path;
    int _held = -1;
};

// Folders deep enough that the file's path is longer than the system's path limit.
void deepFolders(Scene& scene) {
    const std::string name(200, 'd');
    // With a base path of 20 characters and a PATH_MAX of 4096, each folder adds 201: twenty of
    // them give 4040, still within the limit, and the twenty-first gives 4241 and ends the loop.
    for (std::size_t length = scene.base().size(); length <= PATH_MAX; length += name.size() + 1) {
        scene.folder(name, 0700);
    }
}

// One arrangement of files and what the client must say to it. build runs inside the test, on that
// test's own scene.
struct CaFileCase {
    const char* name;
    std::function<void(Scene&)> build;
    std::optional<std::string> refusal;  // a part of the refusal; none when the file is used
};

void PrintTo(const CaFileCase& c, std::ostream* out) {
    *out << c.name;
}

class CaFileCheckTest : public ::testing::TestWithParam<CaFileCase> {
protected:
    // A skip in SetUp keeps the test body from running, so no case tries to change owners without
    // the right to.
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the rules hold only for root";
        }
        ensureQtApplication();
    }
};

// Builds the scene, hands its path to a client and sends one request. Creating the client reports
// nothing by itself; a refused file shows as the failure of the request.
TEST_P(CaFileCheckTest, RootUsesOnlyAnchorsNoOtherUserCouldChoose) {
    const CaFileCase& c = GetParam();
    Scene scene;
    c.build(scene);
    // A fatal check inside folder(), file() or link() leaves just that function, so the test has
    // to stop here or it would judge a half-built scene.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    CannedHttpServer server;
    // The server speaks plain HTTP, so no handshake needs the anchor and the outcome depends on
    // the check of the file.
    server.answerWith(CannedHttpServer::response(200, "application/json", "{}"));
    HttpClientOptions options;
    options.baseUrl = server.baseUrl();
    options.extraCaFile = scene.path();
    auto client = HttpClient::create(options);

    const auto outcome = runTask(client->get("/servers"));

    if (!c.refusal) {
        EXPECT_TRUE(outcome.succeeded()) << AppError::textOf(outcome.error);
        EXPECT_EQ(server.requests().size(), 1u);
        return;
    }
    const auto failure = failureAs<HttpFailure>(outcome);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::unknown);
    EXPECT_NE(failure->message().find(*c.refusal), std::string::npos) << failure->message();
    EXPECT_NE(failure->message().find("QUILLMERE_EXTRA_CA_FILE"), std::string::npos);
    // The server would have answered 200, so an empty list shows the refusal came before sending.
    EXPECT_TRUE(server.requests().empty());
}

const uid_t kOtherUser = unusedUid();

INSTANTIATE_TEST_SUITE_P(Places, CaFileCheckTest,
                         ::testing::Values(CaFileCase{"PrivateFile",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          s.file("ca.pem", 0600);
                                                      },
                                                      std::nullopt},
                                           CaFileCase{"ReadableByAllInSharedSystemFolder",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0755);
                                                          s.file("ca.pem", 0644);
                                                      },
                                                      std::nullopt},
                                           CaFileCase{"InStickyFolderOthersWriteTo",
                                                      [](Scene& s) {
                                                          // In a sticky folder others may add names but cannot
                                                          // rename or remove root's file, so it stays root's
                                                          // choice.
                                                          s.folder("tmp", 01777);
                                                          s.file("ca.pem", 0644);
                                                      },
                                                      std::nullopt},
                                           CaFileCase{"RootsLinkToRootsFile",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          s.file("ca.pem", 0600);
                                                          s.link("link.pem", "ca.pem");
                                                      },
                                                      std::nullopt},
                                           CaFileCase{"RootsLinkUpAndAcross",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          s.file("ca.pem", 0600);
                                                          s.folder("links", 0700);
                                                          s.link("link.pem", "../ca.pem");
                                                      },
                                                      std::nullopt},
                                           CaFileCase{"FileWritableByOthers",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          // Others may write but not read here, so the write
                                                          // bit alone must be enough for a refusal.
                                                          s.file("ca.pem", 0602);
                                                      },
                                                      kChangeable},
                                           CaFileCase{"FileWritableByGroup",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          s.file("ca.pem", 0620);
                                                      },
                                                      kChangeable},
                                           CaFileCase{"FileOfAnotherUser",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          // An owner can change the file's mode at will, so
                                                          // 0644 does not protect it from that user.
                                                          s.file("ca.pem", 0644, kOtherUser);
                                                      },
                                                      kChangeable},
                                           CaFileCase{"FolderWritableByOthers",
                                                      [](Scene& s) {
                                                          // The file is closed to others, but in a 0777 folder
                                                          // without the sticky bit they can move it away and
                                                          // put their own in its place.
                                                          s.folder("ca", 0777);
                                                          s.file("ca.pem", 0600);
                                                      },
                                                      kChangeable},
                                           CaFileCase{"PrivateFolderBelowFolderWritableByOthers",
                                                      [](Scene& s) {
                                                          // The same swap one level up: others can rename the
                                                          // private folder and make another by that name, so
                                                          // looking at the file's own folder would not be
                                                          // enough.
                                                          s.folder("open", 0777);
                                                          s.folder("private", 0700);
                                                          s.file("ca.pem", 0600);
                                                      },
                                                      kChangeable},
                                           CaFileCase{"AnotherUsersLinkInStickyFolder",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          s.file("ca.pem", 0600);
                                                          // Taken now, because link() overwrites the scene's
                                                          // path.
                                                          const std::string target = s.path();
                                                          s.folder("tmp", 01777);
                                                          // The target would pass by itself, but the link's
                                                          // owner could replace the link with one to another
                                                          // file.
                                                          s.link("link.pem", target, kOtherUser);
                                                      },
                                                      kChangeable},
                                           CaFileCase{"MissingFileInFolderWritableByOthers",
                                                      [](Scene& s) {
                                                          // Both refusals could apply here. The changeable
                                                          // folder is the one reported, since another user
                                                          // could still create the name.
                                                          s.folder("open", 0777);
                                                          s.missing("ca.pem");
                                                      },
                                                      kChangeable},
                                           CaFileCase{"MissingFile",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          s.missing("ca.pem");
                                                      },
                                                      kUnreadable},
                                           CaFileCase{"PathLongerThanTheLimit",
                                                      [](Scene& s) {
                                                          deepFolders(s);
                                                          s.file("ca.pem", 0600);
                                                      },
                                                      std::nullopt},
                                           CaFileCase{
                                               "AnotherUsersFileBehindPathLongerThanTheLimit",
                                               [](Scene& s) {
                                                   // The counterpart of the case before: a long path is
                                                   // accepted, but the check must still reach the
                                                   // file's owner at its far end.
                                                   deepFolders(s);
                                                   s.file("ca.pem", 0644, kOtherUser);
                                               },
                                               kChangeable},
                                           CaFileCase{"DeletedFileOfAnotherUserThroughProcFd",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          s.file("ca.pem", 0644, kOtherUser);
                                                          // The file can still be opened through the
                                                          // descriptor, but no folder holds it any more. The
                                                          // expected reason is that it cannot be read,
                                                          // although it also belongs to another user.
                                                          s.openAndDelete();
                                                      },
                                                      kUnreadable},
                                           CaFileCase{"Folder",
                                                      [](Scene& s) {
                                                          s.folder("ca", 0700);
                                                          // A dot names the current folder itself, so the path
                                                          // exists but does not lead to a file.
                                                          s.missing(".");
                                                      },
                                                      "not a regular file"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a user who is not root gets from the check, run in a child that has become that user:
// 0 the anchors are used, 1 refused as changeable, 2 refused otherwise.
int CheckAsUser(uid_t user, const std::string& path, bool rootsAlone) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
            ::setresuid(user, user, user) != 0) {
            ::_exit(3);
        }
        const CaFileCheck::Result result = CaFileCheck::read(path, rootsAlone);
        ::_exit(result.bytes ? 0 : result.problem.find(kChangeable) != std::string::npos ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Anchors the machine's settings name must be root's whoever runs the client; the user's own
// choice (the variable) is theirs to make.
TEST(CaFileCheckAsUserTest, AnchorsThatMustBeRootsAreRefusedToEveryUserWhenNotRoots) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the case becomes another user";
    }
    struct Case {
        const char* name;
        uid_t owner;
        mode_t folderMode;
        bool rootsAlone;
        int expected;
    };
    const Case cases[] = {
        {"the user's own file, as the user's choice", kOtherUser, 0755, false, 0},
        {"the user's own file, named by the machine", kOtherUser, 0755, true, 1},
        {"root's file, named by the machine", 0, 0755, true, 0},
        {"root's file behind a folder the user may only pass", 0, 0711, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        ASSERT_EQ(::chmod(scene.base().c_str(), 0755), 0);
        scene.folder("ca", c.folderMode);
        scene.file("ca.pem", 0644, c.owner);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(CheckAsUser(kOtherUser, scene.path(), c.rootsAlone), c.expected);
    }
}

}  // namespace

#endif
