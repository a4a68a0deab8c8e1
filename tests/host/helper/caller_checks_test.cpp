/*
 * Table-driven cases for two decisions about who started the helper: whether the caller is
 * refused, and which user id it counts as. Both functions read the environment through a lookup
 * function, so each case fills gEnvironment and passes LookUp instead of changing the process's
 * own environment. A refusal comes back as text, and no text means the caller is accepted.
 */
#include "caller_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace quillmere::helper {
namespace {

// The environment each case sees.
std::map<std::string, std::string> gEnvironment;

// Gives nullptr for a name the case leaves out, as getenv does, so unset and empty stay distinct:
// PkexecSkippingSystemFolders sets its variable to "" and is still refused.
const char* LookUp(const char* name) {
    const auto found = gEnvironment.find(name);
    return found == gEnvironment.end() ? nullptr : found->second.c_str();
}

struct CallerCase {
    const char* name;
    // Views own no text, so a case must be built from literals or other text that outlives the
    // run.
    std::vector<std::string_view> arguments;
    std::map<std::string, std::string> environment;
    std::optional<std::string> refusal;
};

class CallerChecksTest : public ::testing::TestWithParam<CallerCase> {};

TEST_P(CallerChecksTest, RefusesWhatACallerMayNotChoose) {
    gEnvironment = GetParam().environment;
    EXPECT_EQ(RefusalOfCaller(GetParam().arguments, LookUp), GetParam().refusal);
}

// The tool variables pass without PKEXEC_UID and are refused with it, while arguments are refused
// either way.
INSTANTIATE_TEST_SUITE_P(
    Callers, CallerChecksTest,
    ::testing::Values(
        CallerCase{"RootPlain", {}, {}, std::nullopt},
        CallerCase{"RootWithTestSeams",
                   {},
                   {{"QUILLMERE_WG_TOOLS_DIR", "/opt/fakewg"}, {"QUILLMERE_FAKEWG_STATE", "/s"}},
                   std::nullopt},
        CallerCase{"PkexecPlain", {}, {{"PKEXEC_UID", "1000"}}, std::nullopt},
        CallerCase{
            "PkexecWithToolsFolder",
            {},
            {{"PKEXEC_UID", "1000"}, {"QUILLMERE_WG_TOOLS_DIR", "/home/u/bin"}},
            "QUILLMERE_WG_TOOLS_DIR is set, and a caller through pkexec may not choose tools"},
        CallerCase{"PkexecSkippingSystemFolders",
                   {},
                   {{"PKEXEC_UID", "1000"}, {"QUILLMERE_WG_SKIP_SYSTEM_DIRS", ""}},
                   "QUILLMERE_WG_SKIP_SYSTEM_DIRS is set, and a caller through pkexec may not "
                   "choose tools"},
        CallerCase{"PkexecWithStandInState",
                   {},
                   {{"PKEXEC_UID", "1000"}, {"QUILLMERE_FAKEWG_STATE", "/tmp/s"}},
                   "QUILLMERE_FAKEWG_STATE is set, and a caller through pkexec may not choose "
                   "tools"},
        CallerCase{"PkexecWithAnArgument",
                   {"--anything"},
                   {{"PKEXEC_UID", "1000"}},
                   "it takes no arguments (got \"--anything\")"},
        CallerCase{
            "RootWithArguments", {"a", "b"}, {}, "it takes no arguments (got \"a\" and more)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UidCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::uint32_t uid;
};

class CallerUidTest : public ::testing::TestWithParam<UidCase> {};

// The user whose traffic to the backend a block lets out: pkexec's word, else the real user;
// a PKEXEC_UID that is no number names no one (not root).
TEST_P(CallerUidTest, IsPkexecsCallerOrTheRealUser) {
    gEnvironment = GetParam().environment;
    EXPECT_EQ(CallerUid(LookUp, 0), GetParam().uid);
}

// 0xFFFFFFFF is the answer for a value that does not parse whole. "1000 0" must not be read as
// 1000 up to the space, and 4294967296 is 2^32, which cut to 32 bits would become 0, root's id.
INSTANTIATE_TEST_SUITE_P(
    Callers, CallerUidTest,
    ::testing::Values(UidCase{"RootDirectly", {}, 0},
                      UidCase{"Pkexec", {{"PKEXEC_UID", "1000"}}, 1000},
                      UidCase{"PkexecRoot", {{"PKEXEC_UID", "0"}}, 0},
                      UidCase{"NotANumber", {{"PKEXEC_UID", "1000 0"}}, 0xFFFFFFFFu},
                      UidCase{"Negative", {{"PKEXEC_UID", "-1"}}, 0xFFFFFFFFu},
                      UidCase{"TooBig", {{"PKEXEC_UID", "4294967296"}}, 0xFFFFFFFFu},
                      UidCase{"Empty", {{"PKEXEC_UID", ""}}, 0xFFFFFFFFu}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::helper
