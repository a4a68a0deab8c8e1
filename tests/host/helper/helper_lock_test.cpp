/*
 * Checks the helper's lock on a real file system: a symbolic link at the lock path makes acquire
 * fail and leaves the link's target alone, and a second lock on a held path is refused. Each test
 * declares its TempFolder first, so the folder is removed after the locks are destroyed.
 */
#include "helper_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillmere::helper {
namespace {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/lock-XXXXXX";
        // mkdtemp fills in the X's in place, so pattern holds the real name afterwards; an empty
        // path marks failure.
        _path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

bool Exists(const std::string& path) {
    // lstat looks at the name itself, so even a dangling link counts as existing.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The lock lives in a folder only root writes to; still, a link put there must not make the
// helper create or lock whatever it points at.
TEST(HelperLockTest, ALinkAtTheLockPathIsNotFollowed) {
    const TempFolder folder;
    const std::string& base = folder.path();
    ASSERT_FALSE(base.empty());
    const std::string target = base + "/target";
    const std::string existing = base + "/existing";
    ASSERT_EQ(::close(::open(existing.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
    struct Case {
        const char* name;
        std::string pointsAt;
    };
    const Case cases[] = {{"to a missing file", target}, {"to an existing file", existing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lockPath = base + "/lock";
        ::unlink(lockPath.c_str());
        // symlink fails when the name is taken, hence the unlink of the previous case's link.
        ASSERT_EQ(::symlink(c.pointsAt.c_str(), lockPath.c_str()), 0);
        HelperLock lock(lockPath);
        std::string failure;
        EXPECT_FALSE(lock.acquire(failure));
        EXPECT_NE(failure.find("cannot open " + lockPath), std::string::npos) << failure;
        EXPECT_FALSE(Exists(target)) << "created through the link";
        // flock belongs to the open file, not the process, so this separate open would be refused
        // if the helper had locked the target.
        const int probe = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "locked through the link";
        ::close(probe);
    }
}

TEST(HelperLockTest, OneHolderAtATime) {
    const TempFolder folder;
    const std::string path = folder.path() + "/lock";
    HelperLock first(path);
    HelperLock second(path);
    std::string failure;
    ASSERT_TRUE(first.acquire(failure)) << failure;
    // Both locks live in one process, so a per-process fcntl record lock would not pass here.
    EXPECT_FALSE(second.acquire(failure));
    EXPECT_EQ(failure, "another Quillmere client is managing the tunnel");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quillmere::helper
