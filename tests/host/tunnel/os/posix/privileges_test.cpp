/*
 * Checks HasAdminRights under two users and that ReportAdminRights logs nothing when the rights
 * are there. Each answer comes from a forked child, which takes on the user and sends one byte
 * back through a pipe.
 */
#include "quillmere/tunnel/os/privileges.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quillmere/tunnel/tunnel_service.h"
#include "support/log_capture.h"

namespace quillmere::tunnel {
namespace {

// Asks in a child process, so the test itself keeps its rights.
bool HasAdminRightsAs(uid_t user) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const char answer = (::seteuid(user) == 0 && os::HasAdminRights()) ? 'y' : 'n';
        (void)!::write(ends[1], &answer, 1);
        ::_exit(0);
    }
    ::close(ends[1]);
    char answer = '?';
    // The parent closed its own write end first, so a child that dies silently gives end of file
    // here instead of a read that never returns.
    EXPECT_EQ(::read(ends[0], &answer, 1), 1);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer == 'y';
}

TEST(PrivilegesTest, RootHasTheRightsOthersDoNot) {
    ASSERT_EQ(::geteuid(), 0u) << "the suite runs as root";
    EXPECT_TRUE(HasAdminRightsAs(0));
    EXPECT_FALSE(HasAdminRightsAs(65534));
}

TEST(PrivilegesTest, NoWarningWithTheRights) {
    test_support::LogCapture capture;
    ReportAdminRights();
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace quillmere::tunnel
