// Paths reach the tools exactly as they are: arguments are passed as a vector, never as text
// that is split again.
#include "quillmere/tunnel/os/tool_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillmere/tunnel/command_runner.h"
#include "support/fake_wg.h"
#include "support/posix/scratch_folder.h"

namespace quillmere::tunnel::os {
namespace {
namespace fs = std::filesystem;

TEST(ToolCommandsTest, QuotesAndBlanksInPathsReachTheToolUnchanged) {
    test_support::FakeWg fakeWg;
    const fs::path base = test_support::MakeScratchFolder("quotes");
    const fs::path tools = base / "my \"tools\" dir";
    const fs::path configs = base / "conf\" up \"/etc/other";
    fs::create_directories(tools);
    fs::create_directories(configs);
    fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wg-quick", tools / "wg-quick");
    const fs::path config = configs / "Quillmere.conf";
    std::ofstream(config) << "[Interface]\n";

    std::string output;
    const std::uint32_t result = RunCommand(
        InstallCommandLine((tools / "wg-quick").string(), config.string()), &output, 10000);

    EXPECT_EQ(result, 0u) << output;
    EXPECT_EQ(fakeWg.calls(), std::vector<std::string>{"install " + config.string()});
    fs::remove_all(base);
}

}  // namespace
}  // namespace quillmere::tunnel::os
