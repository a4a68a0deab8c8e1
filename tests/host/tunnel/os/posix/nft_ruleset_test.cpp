// The ruleset executor against the kernel's nftables, in a network namespace of the test's own:
// the machine's firewall is never touched.
#include "quillmere/tunnel/os/nft_ruleset.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "quillmere/tunnel/os/kill_switch_table.h"

namespace quillmere::tunnel::os {
namespace {

constexpr const char* kListCommand = "nft list table inet quillmere 2>/dev/null";

struct Outcome {
    bool isolated = false;
    bool applied = false;
    std::string failureText;
    std::string listing;  // the table as nft lists it afterwards, empty when there is none
};

std::string Listing() {
    std::string text;
    FILE* pipe = ::popen(kListCommand, "r");
    if (pipe == nullptr) {
        return text;
    }
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        text += buffer.data();
    }
    ::pclose(pipe);
    return text;
}

// A namespace belongs to the thread that unshared it (and to the processes it starts), so a
// thread of its own keeps the rest of the test process where it was.
Outcome InPrivateNetwork(const std::function<bool(std::string&)>& steps) {
    Outcome outcome;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            return;
        }
        outcome.isolated = true;
        outcome.applied = steps(outcome.failureText);
        outcome.listing = Listing();
    }).join();
    return outcome;
}

std::string Table(std::uint16_t port) {
    return KillSwitchTableText({"192.0.2.10", port}, "Quillmere", {kTunnelMark, {}, false})
        .value_or("");
}

struct RulesetCase {
    const char* name;
    std::function<bool(std::string&)> steps;
    bool applied;
    // What the table's listing holds afterwards (empty: there is no table) and what not.
    const char* listed;
    const char* notListed;
    // Part of the failure text; empty when there is none.
    const char* failure;
};

class NftRulesetTest : public ::testing::TestWithParam<RulesetCase> {};

TEST_P(NftRulesetTest, PutsTheWholeTextInPlaceOrNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a network namespace of its own needs root";
    }
    const RulesetCase& c = GetParam();
    const Outcome outcome = InPrivateNetwork(c.steps);
    ASSERT_TRUE(outcome.isolated) << "no network namespace could be made";
    EXPECT_EQ(outcome.applied, c.applied) << outcome.failureText;
    if (*c.listed == '\0') {
        EXPECT_EQ(outcome.listing, "");
    } else {
        EXPECT_NE(outcome.listing.find(c.listed), std::string::npos) << outcome.listing;
    }
    if (*c.notListed != '\0') {
        EXPECT_EQ(outcome.listing.find(c.notListed), std::string::npos) << outcome.listing;
    }
    if (*c.failure == '\0') {
        EXPECT_EQ(outcome.failureText, "");
    } else {
        EXPECT_NE(outcome.failureText.find(c.failure), std::string::npos) << outcome.failureText;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rulesets, NftRulesetTest,
    ::testing::Values(
        RulesetCase{"KillSwitchTable",
                    [](std::string& failure) { return ApplyNftRuleset(Table(51820), failure); },
                    true, "udp dport 51820", "", ""},
        RulesetCase{"ReplacedByTheNextTable",
                    [](std::string& failure) {
                        return ApplyNftRuleset(Table(51820), failure) &&
                               ApplyNftRuleset(Table(41820), failure);
                    },
                    true, "udp dport 41820", "udp dport 51820", ""},
        RulesetCase{"RemovedAgain",
                    [](std::string& failure) {
                        return ApplyNftRuleset(Table(51820), failure) &&
                               ApplyNftRuleset(KillSwitchRemovalText(), failure);
                    },
                    true, "", "", ""},
        RulesetCase{
            "RemovalWithoutATable",
            [](std::string& failure) { return ApplyNftRuleset(KillSwitchRemovalText(), failure); },
            true, "", "", ""},
        // The bad line comes after a replacement of the table: one transaction, so the table
        // that was there stays as it was.
        RulesetCase{"BadRulesetChangesNothingAndSaysWhy",
                    [](std::string& failure) {
                        std::string ignored;
                        return ApplyNftRuleset(Table(51820), ignored) &&
                               ApplyNftRuleset(
                                   Table(41820) + "add rule inet quillmere output frobnicate\n",
                                   failure);
                    },
                    false, "udp dport 51820", "udp dport 41820", "nft failed: Error: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::tunnel::os
