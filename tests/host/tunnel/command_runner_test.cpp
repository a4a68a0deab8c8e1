/*
 * Runs real child processes through RunCommand and checks the three things a caller gets from it:
 * the result number, the captured output and the log lines. The child commands and their expected
 * output come from test_support, so the cases name no program themselves. LogCapture is set up
 * before each run, and its text is read after the run has ended. The last test needs no process:
 * it passes texts to HideKeysAfterKeyErrors and compares what comes back.
 */
#include "quillmere/tunnel/command_runner.h"

#include <gtest/gtest.h>

#include "quillmere/tunnel/native_log.h"
#include "support/log_capture.h"
#include "support/test_commands.h"

namespace quillmere::tunnel {
namespace {

using test_support::HasLogLine;
using test_support::HasLogLinesInOrder;
using test_support::LogCapture;

struct RunCase {
    const char* name;
    os::CommandLine commandLine;
    std::uint32_t expectedResult;
    // Empty also means that the log must hold no "Process output: " line.
    std::string expectedOutput;
};

class RunCommandTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunCommandTest, ReturnsExitCodeAndCombinedOutput) {
    const RunCase& c = GetParam();
    LogCapture capture;
    // Filled beforehand so that the silent cases, which expect "", prove that a finished run
    // replaces the old content and does not append to it.
    std::string output = "previous content";
    const std::uint32_t result = RunCommand(c.commandLine, &output, 20000);
    const std::string& log = capture.text();
    EXPECT_EQ(result, c.expectedResult);
    EXPECT_EQ(output, c.expectedOutput);
    EXPECT_TRUE(HasLogLine(log, "Running: " + Utf8ForLog(os::CommandLineText(c.commandLine))))
        << log;
    EXPECT_TRUE(HasLogLine(log, "Process exited with code: " + std::to_string(c.expectedResult)))
        << log;
    // Both directions are checked by one comparison: the line must be there when the child printed
    // something and must be missing when it did not.
    EXPECT_EQ(log.find("Process output: ") != std::string::npos, !c.expectedOutput.empty()) << log;
    if (!c.expectedOutput.empty()) {
        EXPECT_TRUE(HasLogLine(log, "Process output: " + EscapeForLog(c.expectedOutput))) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Children, RunCommandTest,
    ::testing::Values(RunCase{"StdoutAndStderrTogether", test_support::PrintBothStreamsCommand(), 3,
                              test_support::PrintBothStreamsOutput()},
                      RunCase{"SilentSuccess", test_support::ExitCommand(0), 0, ""},
                      RunCase{"SilentFailure", test_support::ExitCommand(7), 7, ""},
                      RunCase{"OutputLargerThanAPipe", test_support::LargeOutputCommand(), 0,
                              test_support::LargeOutput()}),
    [](const auto& info) { return std::string(info.param.name); });

// An error of `ip` echoes the address it was given, control characters and all: the output
// is handed back as it is, but its log line stays one line with nothing a terminal obeys.
TEST(RunCommandOutputTest, ControlCharactersInOutputAreEscapedInTheLog) {
    LogCapture capture;
    std::string output;
    const std::uint32_t result = RunCommand(test_support::PrintControlCommand(), &output, 20000);
    const std::string& log = capture.text();
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(output, test_support::PrintControlOutput());
    // The doubled backslashes stand for the text of an escape: the log holds the four characters
    // \x1b, not the ESC byte, and \n as two characters.
    EXPECT_TRUE(HasLogLine(log,
                           "Process output: Error: invalid address "
                           "\"\\x1b[2J10.0.0.1\\x7f\"\\r\\n[Quillmere Native] forged\\n"))
        << log;
    // The raw ESC byte must not occur, nor a real line break before the forged prefix, which would
    // make the child's text look like a log line of its own.
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[Quillmere Native] forged"), std::string::npos) << log;
}

TEST(RunCommandFailureTest, MissingProgramIsNotStartedAndLeavesOutputAlone) {
    LogCapture capture;
    std::string output = "untouched";
    const std::uint32_t result = RunCommand(test_support::MissingProgramCommand(), &output, 5000);
    const std::string& log = capture.text();
    EXPECT_EQ(result, kRunNotStarted);
    // Pins the number itself, 2^32 - 1, beside the constant, so changing the constant's value
    // fails here.
    EXPECT_EQ(result, 4294967295u);
    EXPECT_EQ(output, "untouched");
    // Error 2 is "file not found" both as ENOENT and as the Windows error code, so one expected
    // line serves either system.
    EXPECT_TRUE(HasLogLine(log, "ERROR: CreateProcess failed (error: 2)")) << log;
    EXPECT_EQ(log.find("Process exited with code: "), std::string::npos) << log;
}

TEST(RunCommandFailureTest, ChildRunningPastTheTimeOutIsEnded) {
    LogCapture capture;
    std::string output;
    // Long enough for the child to start and print first: under Wine on a busy machine that
    // takes well over half a second.
    const std::uint32_t result = RunCommand(test_support::HangingCommand(), &output, 3000);
    const std::string& log = capture.text();
    EXPECT_EQ(result, kRunTimedOut);
    // What the child printed before it was ended is still handed back.
    EXPECT_EQ(output, test_support::HangingCommandOutput());
    // The bytes E2 80 94 are an em dash in UTF-8. The exit line still follows the warning, with
    // 4294967294 (2^32 - 2), one below the number for a process that was not started.
    EXPECT_TRUE(
        HasLogLinesInOrder(log, {"WARNING: Process timed out after 3000ms \xE2\x80\x94 terminating",
                                 "Process exited with code: 4294967294"}))
        << log;
}

TEST(RunCommandFailureTest, OutputIsCapturedButNotLoggedWhenAsked) {
    LogCapture capture;
    std::string output;
    // The last argument, false, turns off the logging of output; the capture into the string goes
    // on as usual.
    const std::uint32_t result =
        RunCommand(test_support::PrintBothStreamsCommand(), &output, 20000, false);
    const std::string& log = capture.text();
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(output, test_support::PrintBothStreamsOutput());
    EXPECT_EQ(log.find("Process output: "), std::string::npos) << log;
    // Looks for the child's text itself, so that it cannot reach the log under another label
    // either.
    EXPECT_EQ(log.find(test_support::PrintBothStreamsOutput()), std::string::npos) << log;
}

TEST(RunCommandFailureTest, WithoutOutputTargetNothingIsCapturedOrLeaked) {
    LogCapture capture;
    // A null target is allowed: the exit code still arrives, and the child's text must not turn up
    // in the log instead.
    const std::uint32_t result =
        RunCommand(test_support::PrintBothStreamsCommand(), nullptr, 20000);
    const std::string& log = capture.text();
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(log.find("Process output: "), std::string::npos) << log;
    EXPECT_EQ(log.find(test_support::PrintBothStreamsOutput()), std::string::npos) << log;
}

// wg's own error for a key it cannot read echoes the value, which is nearly the key.
TEST(HideKeysAfterKeyErrorsTest, HidesKeyLongRunsAfterAKeyErrorOnly) {
    // A key is 32 bytes, which Base64 writes as 44 characters with "=" at the end. The cases
    // shorten or lengthen this text around that length.
    const std::string key = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
    struct Case {
        const char* name;
        std::string output;
        std::string expected;
    };
    // Runs of 43, 44 and 48 characters are hidden after the error text, while the six of "short="
    // stay. The run may stand on the line after the error. Without the error text even a full key
    // stays, so ordinary output that lists peers is not changed.
    const Case cases[] = {
        {"a key of 44",
         "Key is not the correct length or format: `" + key + "'\nConfiguration parsing error\n",
         "Key is not the correct length or format: `(hidden)'\nConfiguration parsing error\n"},
        {"43 characters", "Key is not the correct length or format: `" + key.substr(1) + "'",
         "Key is not the correct length or format: `(hidden)'"},
        {"longer, on the next line", "Key is not the correct length or format:\n" + key + "AAAA\n",
         "Key is not the correct length or format:\n(hidden)\n"},
        {"shorter runs stay", "Key is not the correct length or format: `short='",
         "Key is not the correct length or format: `short='"},
        {"no key error: a long run stays", "peer: " + key + "\n", "peer: " + key + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HideKeysAfterKeyErrors(c.output), c.expected);
    }
}

}  // namespace
}  // namespace quillmere::tunnel
