/*
 * Checks the store of users and password hashes: adding, verifying and loading from a JSON file.
 * Emails match in any letter case, passwords only exactly. Faulty files run through a table of
 * cases, and each must throw an error whose text points at the problem.
 */
#include "user_store.h"
#include "devbackend_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace quillmere::devbackend {
namespace {

using test_support::TempFolder;
using Json = nlohmann::ordered_json;

TEST(UserStoreTest, VerifiesKnownUsersIgnoringEmailCase) {
    UserStore store;
    // Hashing takes longer with more iterations, so these tests ask for the minimum.
    store.add("Alice@Example.test", PasswordHash::create("alice pw", PasswordHash::kMinIterations));
    EXPECT_TRUE(store.verify("alice@example.test", "alice pw"));
    EXPECT_TRUE(store.verify("ALICE@EXAMPLE.TEST", "alice pw"));
    EXPECT_FALSE(store.verify("alice@example.test", "ALICE PW"));
    EXPECT_FALSE(store.verify("bob@example.test", "alice pw"));
    EXPECT_TRUE(store.contains("alice@example.TEST"));
    EXPECT_EQ(store.size(), 1u);
}

TEST(UserStoreTest, AddingAgainReplacesThePassword) {
    UserStore store;
    store.add("a@b.c", PasswordHash::create("old", PasswordHash::kMinIterations));
    // The different case is deliberate: were emails stored as typed, this would add a second user
    // and leave the old password working.
    store.add("A@b.c", PasswordHash::create("new", PasswordHash::kMinIterations));
    EXPECT_FALSE(store.verify("a@b.c", "old"));
    EXPECT_TRUE(store.verify("a@b.c", "new"));
    EXPECT_EQ(store.size(), 1u);
}

TEST(UserStoreTest, LoadsTheSeedFile) {
    const UserStore store =
        UserStore::fromFile(test_support::DevbackendProcess::seedFile("users.json"));
    EXPECT_TRUE(store.contains("demo@quillmere.test"));
    // Tied to the seed file: a new demo password there has to be changed here too.
    EXPECT_TRUE(store.verify("demo@quillmere.test", "quillmere-demo"));
}

// The name becomes part of the test's name; the reason is only a piece of the expected message.
struct BadFile {
    const char* name;
    const char* content;
    const char* reason;
};

class UserStoreBadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(UserStoreBadFileTest, IsRefusedNamingTheProblem) {
    TempFolder folder;
    const auto file = folder.path() / "users.json";
    std::ofstream(file) << GetParam().content;
    try {
        UserStore::fromFile(file);
        // Reached only if nothing was thrown. An exception of another type passes the handler
        // below and fails the test as well.
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

// An object is valid JSON but not a list, so it gets the same message as broken text. Entries are
// counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserStoreBadFileTest,
    ::testing::Values(BadFile{"NotJson", "[{", "must hold a JSON list"},
                      BadFile{"Object", "{}", "must hold a JSON list"},
                      BadFile{"NoEmail", R"([{"salt":"AAAAAAAAAAA=","iterations":10000}])",
                              "entry 0"},
                      BadFile{"PlainPassword", R"([{"email":"a@b.c","password":"x"}])", "entry 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserStoreTest, MissingFileIsReported) {
    EXPECT_THROW(UserStore::fromFile("/nonexistent/users.json"), std::runtime_error);
}

}  // namespace
}  // namespace quillmere::devbackend
