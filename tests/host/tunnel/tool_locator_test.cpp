/*
 * Checks which folder the two tool lookups pick and what they write to the log. A test first
 * builds a fake install for one place, then starts a log capture, calls the lookup, and compares
 * the returned path's folder with the fake one. FindWireGuardExe reports both a hit and a miss in
 * the log, while FindWgExe stays silent, so the tests compare log text as strictly as paths.
 */
#include "quillmere/tunnel/tool_locator.h"

#include <gtest/gtest.h>

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/platform_texts.h"
#include "support/fake_tools_install.h"
#include "support/log_capture.h"

namespace quillmere::tunnel {
namespace {

using test_support::FakeToolsInstall;
using test_support::LogCapture;
using test_support::ToolPlace;
using test_support::ToolSet;

// Copied into a std::string so that the expected log texts can be joined to it with +. The name
// comes from the platform's texts, which keeps the expectations the same on each host.
std::string WireGuardTool() {
    return std::string(os::GetPlatformTexts().wireguardTool);
}

struct PlaceCase {
    const char* name;
    ToolPlace place;
    std::string expectedLinePrefix;  // before the path
};

class FindWireGuardExeTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FindWireGuardExeTest, FindsTheToolAndLogsWhere) {
    FakeToolsInstall tools(GetParam().place);
    LogCapture capture;
    const NativeString found = FindWireGuardExe();
    const std::string& log = capture.text();
    ASSERT_FALSE(found.empty()) << log;
    EXPECT_EQ(std::filesystem::path(found).parent_path(), tools.folder());
    // The path in the expected line is the one just returned, and the whole log is compared, so an
    // extra line or a different path fails.
    EXPECT_EQ(log, test_support::LogLine(GetParam().expectedLinePrefix + Utf8ForLog(found)));
}

INSTANTIATE_TEST_SUITE_P(Places, FindWireGuardExeTest,
                         ::testing::Values(PlaceCase{"FixedPlace", ToolPlace::Primary,
                                                     "Found " + WireGuardTool() + " at: "},
                                           PlaceCase{"SecondFixedPlace", ToolPlace::Secondary,
                                                     "Found " + WireGuardTool() + " at: "},
                                           PlaceCase{"SearchPath", ToolPlace::SearchPath,
                                                     "Found " + WireGuardTool() + " on PATH: "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindWireGuardExeMissingTest, LogsTheErrorAndReturnsEmpty) {
    FakeToolsInstall tools(ToolPlace::Nowhere);
    LogCapture capture;
    EXPECT_TRUE(FindWireGuardExe().empty());
    EXPECT_EQ(capture.text(), test_support::LogLine(
                                  "ERROR: " + WireGuardTool() + " not found. Is " +
                                  std::string(os::GetPlatformTexts().productName) + " installed?"));
}

// The host runs with administrator rights: a tool planted in the folder it was started from
// must never be run, however the search path names that folder.
TEST(FindToolSafetyTest, ToolsInTheCurrentFolderAreNeverTaken) {
    FakeToolsInstall tools(ToolPlace::CurrentFolderOnly);
    LogCapture capture;
    EXPECT_TRUE(FindWireGuardExe().empty());
    EXPECT_TRUE(FindWgExe().empty());
    EXPECT_NE(capture.text().find("ERROR: " + WireGuardTool() + " not found."), std::string::npos)
        << capture.text();
}

struct WgCase {
    const char* name;
    ToolPlace place;
    // With WireGuardOnly the folder exists but lacks the second tool, so finding the folder alone
    // must not count as a hit.
    ToolSet set;
    bool found;
};

class FindWgExeTest : public ::testing::TestWithParam<WgCase> {};

TEST_P(FindWgExeTest, FindsTheShowToolSilently) {
    FakeToolsInstall tools(GetParam().place, GetParam().set);
    LogCapture capture;
    const NativeString found = FindWgExe();
    // A miss is reported through an empty path; the folder is compared only when a hit is
    // expected.
    EXPECT_EQ(!found.empty(), GetParam().found);
    if (GetParam().found) {
        EXPECT_EQ(std::filesystem::path(found).parent_path(), tools.folder());
    }
    // Holds for misses too: a caller that needs the user to know must log that itself.
    EXPECT_EQ(capture.text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, FindWgExeTest,
    ::testing::Values(WgCase{"FixedPlace", ToolPlace::Primary, ToolSet::Both, true},
                      WgCase{"SecondFixedPlace", ToolPlace::Secondary, ToolSet::Both, true},
                      WgCase{"SearchPath", ToolPlace::SearchPath, ToolSet::Both, true},
                      WgCase{"OnlyWireGuardInstalled", ToolPlace::Primary, ToolSet::WireGuardOnly,
                             false},
                      WgCase{"Nowhere", ToolPlace::Nowhere, ToolSet::Both, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::tunnel
