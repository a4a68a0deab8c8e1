/*
 * Checks what the request journal keeps and what it hides. The cases pass raw bodies and the
 * labelOf stub to redact() and record(), then compare the JSON that comes back. Passwords must
 * turn into stars and tokens into labels, while order, connection numbers and the size limit are
 * read from toJson().
 */
#include "request_journal.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere::devbackend {
namespace {

using Json = nlohmann::ordered_json;

// Stands in for the lookup that turns a token into a label. Two tokens are known and the rest come
// out as "invalid", so a case can tell a replaced token from one that slipped through.
std::string labelOf(const std::string& token) {
    return token == "tok-a" ? "access#3" : token == "tok-r" ? "refresh#4" : "invalid";
}

// The name becomes the last part of the test's name, so GoogleTest needs it unique and made of
// letters and digits.
struct RedactCase {
    const char* name;
    std::string body;
    Json expected;
};

class RedactTest : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactTest, HidesPasswordsAndTokens) {
    EXPECT_EQ(RequestJournal::redact(GetParam().body, labelOf), GetParam().expected);
}

// The last case counts bytes instead of showing text: "password=hunter2" is 8 + 1 + 7 = 16 bytes.
// An empty body gives null, not a zero count.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedactTest,
    ::testing::Values(
        RedactCase{"Login",
                   R"({"email":"a@b.c","password":"hunter2"})",
                   {{"email", "a@b.c"}, {"password", "***"}}},
        RedactCase{"NonTextPassword", R"({"password":12345})", {{"password", "***"}}},
        RedactCase{"Refresh", R"({"refresh_token":"tok-r"})", {{"refresh_token", "refresh#4"}}},
        RedactCase{"ForeignToken", R"({"refresh_token":"stolen"})", {{"refresh_token", "invalid"}}},
        RedactCase{"Nested",
                   R"({"a":[{"password":"p","access_token":"tok-a"}]})",
                   {{"a", Json::array({{{"password", "***"}, {"access_token", "access#3"}}})}}},
        RedactCase{"Empty", "", nullptr},
        RedactCase{"NotJson", "password=hunter2", "<16 bytes, not JSON>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestJournalTest, RecordsInOrderAndClears) {
    RequestJournal journal;
    journal.record("POST", "/auth/login", std::nullopt, R"({"password":"x"})", labelOf);
    journal.record("GET", "/servers", std::string("access#1"), "", labelOf);
    const Json list = journal.toJson();
    ASSERT_EQ(list.size(), 2u);
    // No connection was named in either call, yet the entry has number 1. The authorization is
    // null because none was passed.
    EXPECT_EQ(list[0], (Json{{"method", "POST"},
                             {"path", "/auth/login"},
                             {"authorization", nullptr},
                             {"body", {{"password", "***"}}},
                             {"connection", 1},
                             {"tls_resumed", nullptr}}));
    EXPECT_EQ(list[1]["authorization"], "access#1");
    EXPECT_TRUE(list[1]["body"].is_null());
    journal.clear();
    EXPECT_TRUE(journal.toJson().empty());
}

// Requests of one kept connection share its number, also across a clear.
TEST(RequestJournalTest, NumbersConnectionsInOrderOfFirstUse) {
    RequestJournal journal;
    // The whole address is the key: "::1:40001" shares its port with the first address and still
    // gets a new number, 3.
    const std::vector<std::pair<std::string, int>> seen = {
        {"127.0.0.1:40001", 1}, {"127.0.0.1:40001", 1}, {"127.0.0.1:40002", 2},
        {"127.0.0.1:40001", 1}, {"::1:40001", 3},       {"127.0.0.1:40003", 4}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (i == 3) {
            journal.clear();
        }
        journal.record("GET", "/servers", std::nullopt, "", labelOf, seen[i].first);
    }
    std::vector<int> numbers;
    for (const auto& entry : journal.toJson()) {
        numbers.push_back(entry["connection"].get<int>());
    }
    // The clear before index 3 drops the first three entries, so the ones left are those of
    // indexes 3, 4 and 5.
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4}));
    journal.record("GET", "/servers", std::nullopt, "", labelOf, "127.0.0.1:40002", true);
    EXPECT_EQ(journal.toJson().back()["connection"], 2);
    EXPECT_EQ(journal.toJson().back()["tls_resumed"], true);
}

TEST(RequestJournalTest, KeepsOnlyTheNewestEntries) {
    RequestJournal journal;
    for (std::size_t i = 0; i < RequestJournal::kMaxEntries + 5; ++i) {
        journal.record("GET", "/p" + std::to_string(i), std::nullopt, "", labelOf);
    }
    const Json list = journal.toJson();
    ASSERT_EQ(list.size(), RequestJournal::kMaxEntries);
    // Paths run from /p0 upward and five more than the limit are recorded, so /p0 to /p4 have
    // gone.
    EXPECT_EQ(list[0]["path"], "/p5");
}

}  // namespace
}  // namespace quillmere::devbackend
