// The helper program as a process: what it takes from whoever starts it, and what the host's
// side does when it goes. The real helper, started directly (as root starts it), with the
// stand-in WireGuard tools.
#include "helper_process.h"
#include "helper_launch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/config_file_helpers.h"
#include "support/fake_tools_install.h"
#include "support/fake_wg.h"
#include "support/log_capture.h"

namespace quillmere::host {
namespace {

using tunnel::test_support::FakeToolsInstall;
using tunnel::test_support::FakeWg;
using tunnel::test_support::LogCapture;
using tunnel::test_support::ToolPlace;

// The calls as the host writes them, one JSON line each.
constexpr const char* kEstablishLine =
    R"({"method":"establishTunnel","arguments":{)"
    R"("privateKey":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=",)"
    R"("serverPublicKey":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=",)"
    R"("endpoint":"192.0.2.1:51820","allowedIps":"10.0.0.0/8","dns":"9.9.9.9",)"
    R"("address":"10.7.0.5/32"}})";
constexpr const char* kStatsLine = R"({"method":"getTunnelStats"})";

std::string ProcLine(pid_t pid, const std::string& file, const std::string& prefix) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return {};
}

char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

std::vector<std::string> OpenFiles(pid_t pid) {
    std::vector<std::string> targets;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        targets.push_back(entry.path().filename().string() + " " +
                          std::filesystem::read_symlink(entry.path(), error).string());
    }
    return targets;
}

bool SignalIgnored(pid_t pid, int signal) {
    const std::string line = ProcLine(pid, "status", "SigIgn:");
    if (line.empty()) {
        return false;
    }
    const unsigned long long mask =
        std::stoull(line.substr(line.find_first_not_of("SigIgn:\t")), nullptr, 16);
    return (mask >> (signal - 1) & 1ULL) != 0;
}

// Whether a process of the same user, without CAP_SYS_PTRACE in effect, may attach to the
// process: only when it is dumpable. Asked in a child that drops the capability; its end
// detaches it again.
bool AttachableWithoutPtraceCapability(pid_t pid) {
    const pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            ::_exit(3);
        }
        data[CAP_SYS_PTRACE / 32].effective &= ~(1U << (CAP_SYS_PTRACE % 32));
        if (::syscall(SYS_capset, &header, data) != 0) {
            ::_exit(3);
        }
        ::_exit(::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "the capability stayed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class HelperProcessTest : public ::testing::Test {
protected:
    void SetUp() override { tunnel::test_support::RemoveConfig(); }
    void TearDown() override { tunnel::test_support::RemoveConfig(); }

    void start() {
        std::string failure;
        ASSERT_TRUE(helper.start(HelperLaunch(QUILLMERE_TUNNEL_HELPER_PATH, true), failure))
            << failure;
        ASSERT_GT(helper.pid(), 0);
    }

    LogCapture capture;
    FakeWg fake;
    FakeToolsInstall tools{ToolPlace::Primary};
    HelperProcess helper;
};

// It holds a private key: a process of the same user without the ptrace capability may not
// attach to it (the test process itself, dumpable, is the control).
TEST_F(HelperProcessTest, TheHelperIsNotDumpable) {
    start();
    EXPECT_TRUE(AttachableWithoutPtraceCapability(::getpid()));
    EXPECT_FALSE(AttachableWithoutPtraceCapability(helper.pid()));
}

TEST_F(HelperProcessTest, TheHelperDumpsNoCoreAndCreatesNothingOthersCanRead) {
    start();
    EXPECT_EQ(ProcLine(helper.pid(), "status", "Umask:"), "Umask:\t0077");
    const std::string core = ProcLine(helper.pid(), "limits", "Max core file size");
    EXPECT_NE(core.find(" 0                    0 "), std::string::npos) << core;
}

// A session of its own, no stop by a terminal, and the limits its starter lowered set back.
TEST_F(HelperProcessTest, TheHelperTakesNeitherTheSessionNorTheLimitsOfItsStarter) {
    struct Lowered {
        int resource;
        const char* name;
        rlim_t value;
        const char* expected;  // the soft limit in /proc/<pid>/limits
    };
    const Lowered lowered[] = {
        {RLIMIT_CPU, "Max cpu time", 100000, "unlimited"},
        {RLIMIT_FSIZE, "Max file size", 4096, "unlimited"},
        {RLIMIT_NOFILE, "Max open files", 64, "1024"},
    };
    std::vector<rlimit> saved;
    for (const Lowered& l : lowered) {
        rlimit limit{};
        ASSERT_EQ(::getrlimit(l.resource, &limit), 0);
        saved.push_back(limit);
        const rlimit low{l.value, limit.rlim_max};
        ASSERT_EQ(::setrlimit(l.resource, &low), 0) << l.name;
    }
    start();
    for (std::size_t i = 0; i < saved.size(); ++i) {
        ::setrlimit(lowered[i].resource, &saved[i]);
    }
    const pid_t pid = helper.pid();
    EXPECT_EQ(::getsid(pid), pid);
    for (const int stop : {SIGTTOU, SIGTTIN, SIGTSTP, SIGHUP}) {
        EXPECT_TRUE(SignalIgnored(pid, stop)) << stop;
    }
    for (const Lowered& l : lowered) {
        const std::string line = ProcLine(pid, "limits", l.name);
        std::istringstream fields(line.substr(std::string(l.name).size()));
        std::string soft;
        fields >> soft;
        EXPECT_EQ(soft, l.expected) << line;
    }
}

TEST_F(HelperProcessTest, AHangUpDoesNotEndAHelperWithATunnelUp) {
    start();
    std::string failure;
    ASSERT_EQ(helper.exchange(kEstablishLine, failure),
              std::optional<std::string>(R"({"ok":null})"))
        << failure;
    ASSERT_EQ(::kill(helper.pid(), SIGHUP), 0);
    const auto stats = helper.exchange(kStatsLine, failure);
    ASSERT_TRUE(stats.has_value()) << failure;
    EXPECT_NE(stats->find("\"ok\""), std::string::npos) << *stats;
    EXPECT_TRUE(fake.running("Quillmere"));
    EXPECT_NE(ProcessState(helper.pid()), 'Z');
}

// The helper runs as root: a descriptor the host happens to hold (a file, a socket) must not
// reach it. It has its pipes, the shared standard error and what it opens itself.
TEST_F(HelperProcessTest, TheHelperInheritsNoDescriptorBeyondItsPipesAndTheHostLeaksNone) {
    const std::filesystem::path probe =
        std::filesystem::temp_directory_path() / ("inherit-probe-" + std::to_string(::getpid()));
    const int inheritable = ::open(probe.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(inheritable, 0);
    const std::size_t before = OpenFiles(::getpid()).size();
    start();
    const std::vector<std::string> files = OpenFiles(helper.pid());
    for (const std::string& file : files) {
        EXPECT_EQ(file.find(probe.string()), std::string::npos) << file;
    }
    EXPECT_EQ(files.at(0).rfind("0 pipe:", 0), 0u) << files.at(0);
    EXPECT_EQ(files.at(1).rfind("1 pipe:", 0), 0u) << files.at(1);
    for (int round = 0; round < 5; ++round) {
        helper.stop();
        start();
    }
    helper.stop();
    EXPECT_EQ(OpenFiles(::getpid()).size(), before);
    ::close(inheritable);
    std::filesystem::remove(probe);
}

// SIGPIPE's default would end the host: a write to a helper that died is an error to report.
TEST_F(HelperProcessTest, AWriteToAHelperThatDiedFailsAndTheHostCarriesOn) {
    start();
    const pid_t pid = helper.pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([pid] { return ProcessState(pid) == 'Z'; }));
    std::string failure;
    EXPECT_FALSE(helper.exchange(kStatsLine, failure).has_value());
    EXPECT_EQ(failure, "killed by signal 9");
    EXPECT_FALSE(helper.running());
    start();
    EXPECT_TRUE(helper.exchange(kStatsLine, failure).has_value()) << failure;
}

}  // namespace
}  // namespace quillmere::host
