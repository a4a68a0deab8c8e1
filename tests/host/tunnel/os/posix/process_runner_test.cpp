#include "quillmere/tunnel/os/process_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "quillmere/tunnel/os/command_line.h"

namespace quillmere::tunnel::os {
namespace {

struct TextCase {
    CommandLine commandLine;
    std::string expected;
};

class CommandLineTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandLineTextTest, ShowsEachArgumentUnambiguously) {
    EXPECT_EQ(CommandLineText(GetParam().commandLine), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTextTest,
    ::testing::Values(TextCase{{"/usr/bin/wg-quick", "up", "/var/lib/Quillmere/Quillmere.conf"},
                               "\"/usr/bin/wg-quick\" up \"/var/lib/Quillmere/Quillmere.conf\""},
                      TextCase{{"/opt/my tools/wg", "show", "Quillmere", "dump"},
                               "\"/opt/my tools/wg\" show Quillmere dump"},
                      TextCase{{"/x", "a\" b", "c\\d", ""}, "\"/x\" \"a\\\" b\" \"c\\\\d\" \"\""}));

// A tool that leaves a background process holding the output (wg-quick starting
// wireguard-go) must not hold the run open once it has ended itself.
TEST(RunProcessTest, EndedChildIsDoneEvenWhenABackgroundProcessKeepsTheOutput) {
    const ProcessRun run = RunProcess({"/bin/sh", "-c", "/bin/sleep 20 & echo done"}, true, 15000);
    EXPECT_EQ(run.outcome, ProcessRun::Outcome::Exited);
    EXPECT_TRUE(run.exitCodeKnown);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output, "done\n");
}

TEST(RunProcessTest, TimeOutEndsTheChildsWholeProcessGroup) {
    const ProcessRun run = RunProcess(
        {"/bin/sh", "-c", "/bin/sleep 30 & echo $! > /tmp/quillmere-runner-grandchild; wait"}, true,
        500);
    EXPECT_EQ(run.outcome, ProcessRun::Outcome::TimedOut);
    std::ifstream in("/tmp/quillmere-runner-grandchild");
    int grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    // Killed with the group: only a zombie until its parent's reaper runs, or gone. A loaded
    // machine may take a moment to finish the kill.
    std::string stateField;
    bool ended = false;
    for (int attempt = 0; attempt < 200 && !ended; ++attempt) {
        std::ifstream status("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name;
        status >> pid >> name >> stateField;
        ended = !status || stateField == "Z";
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(ended) << stateField;
    std::remove("/tmp/quillmere-runner-grandchild");
}

TEST(RunProcessTest, ChildGetsNoInputAndDefaultSignals) {
    const ProcessRun run = RunProcess({"/bin/sh", "-c", "cat; echo end"}, true, 10000);
    EXPECT_EQ(run.outcome, ProcessRun::Outcome::Exited);
    EXPECT_EQ(run.output, "end\n");
}

}  // namespace
}  // namespace quillmere::tunnel::os
