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
    // If the command were joined into text and split again, the quote would end the path early and
    // leave "up" and "/etc/other" as arguments of their own. The slash makes this a chain of
    // nested folders, which create_directories builds.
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

// A listing as nft prints it. The mark 0x0000ca6c is 51820 in decimal, the number that the
// expected removal commands use both as fwmark and as routing table.
constexpr const char* kWgQuickTable = R"(table ip wg-quick-Quillmere {
	chain preraw {
		type filter hook prerouting priority raw; policy accept;
		iifname != "Quillmere" ip daddr 10.8.0.2 fib saddr type != local drop
	}
	chain postmangle {
		type filter hook postrouting priority srcnat; policy accept;
		meta l4proto udp meta mark 0x0000ca6c ct mark set meta mark
	}
}
)";

// The commands without their programs' paths, which depend on where the machine keeps them.
std::vector<std::vector<std::string>> Arguments(const std::vector<CommandLine>& commands) {
    std::vector<std::vector<std::string>> arguments;
    for (const CommandLine& command : commands) {
        // Skips the first element, the program, so every command must have at least one.
        arguments.emplace_back(command.begin() + 1, command.end());
    }
    return arguments;
}

struct LeftOverCase {
    const char* name;
    // Position in LeftOverListings() of the command that printed the output: 0 for the ip table, 1
    // for ip6. It decides between -4 and -6 in the removal commands.
    std::size_t listing;
    std::string output;
    std::vector<std::vector<std::string>> arguments;
};

class LeftOverRemovalTest : public ::testing::TestWithParam<LeftOverCase> {};

TEST_P(LeftOverRemovalTest, RemovesOnlyWhatWgQuickMadeForTheTunnel) {
    EXPECT_EQ(Arguments(LeftOverRemovalCommands(GetParam().listing, GetParam().output)),
              GetParam().arguments);
}

// With a mark, the two policy rules go first, then the routes of the table they pointed to, and
// the nftables table last. Without a mark there is no number to name the rules by, so only the
// nftables table is deleted. UnknownListing passes a valid table under index 2, which has no
// listing, and gets no commands.
INSTANTIATE_TEST_SUITE_P(
    Listings, LeftOverRemovalTest,
    ::testing::Values(
        LeftOverCase{"Ipv4TableWithItsMark",
                     0,
                     kWgQuickTable,
                     {{"-4", "rule", "delete", "not", "fwmark", "51820", "table", "51820"},
                      {"-4", "rule", "delete", "table", "main", "suppress_prefixlength", "0"},
                      {"-4", "route", "flush", "table", "51820"},
                      {"delete", "table", "ip", "wg-quick-Quillmere"}}},
        LeftOverCase{"Ipv6TableWithAnotherMark",
                     1,
                     "table ip6 wg-quick-Quillmere {\n meta mark 0x0000ca6d ct mark set\n}\n",
                     {{"-6", "rule", "delete", "not", "fwmark", "51821", "table", "51821"},
                      {"-6", "rule", "delete", "table", "main", "suppress_prefixlength", "0"},
                      {"-6", "route", "flush", "table", "51821"},
                      {"delete", "table", "ip6", "wg-quick-Quillmere"}}},
        LeftOverCase{"TableWithoutMarkLeavesTheRules",
                     0,
                     "table ip wg-quick-Quillmere {\n}\n",
                     {{"delete", "table", "ip", "wg-quick-Quillmere"}}},
        LeftOverCase{"UnknownListing", 2, kWgQuickTable, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Asks for the tunnel's two tables by their full names, so tables of other tunnels or programs
// never come up for removal. The order matters too, since LeftOverRemovalCommands takes the
// position as its index.
TEST(LeftOverListingsTest, ListOnlyWgQuicksTablesOfTheTunnel) {
    EXPECT_EQ(Arguments(LeftOverListings()), (std::vector<std::vector<std::string>>{
                                                 {"list", "table", "ip", "wg-quick-Quillmere"},
                                                 {"list", "table", "ip6", "wg-quick-Quillmere"}}));
}

}  // namespace
}  // namespace quillmere::tunnel::os
