/*
 * Checks password hashing from both sides: hashes made by create() must verify only the right
 * password, and entries read by fromJson() must either verify as stored or be refused with a
 * reason. The JSON form links the two, since toJson() output is fed back into fromJson(). A fixed
 * entry with a known result ties the algorithm to an outside reference.
 */
#include "password_hash.h"

#include <gtest/gtest.h>

namespace quillmere::devbackend {
namespace {

using Json = nlohmann::ordered_json;
// Uses the lowest count the class names as its minimum, to keep the tests quick. The round trip
// below shows that fromJson() still accepts it.
constexpr int kFastIterations = PasswordHash::kMinIterations;

TEST(PasswordHashTest, VerifiesOnlyTheHashedPassword) {
    const PasswordHash hash = PasswordHash::create("open sesame", kFastIterations);
    EXPECT_TRUE(hash.verify("open sesame"));
    // Near misses: nothing at all, a trailing space, a different case and a mere prefix.
    for (const char* wrong : {"", "open sesame ", "Open sesame", "open"}) {
        EXPECT_FALSE(hash.verify(wrong)) << wrong;
    }
}

TEST(PasswordHashTest, SaltMakesEqualPasswordsHashDifferently) {
    const Json a = PasswordHash::create("same", kFastIterations).toJson();
    const Json b = PasswordHash::create("same", kFastIterations).toJson();
    EXPECT_NE(a["salt"], b["salt"]);
    // Equal passwords must not be recognisable by equal hashes in a stored file.
    EXPECT_NE(a["hash"], b["hash"]);
}

TEST(PasswordHashTest, JsonRoundTripKeepsVerifying) {
    const Json stored = PasswordHash::create("round trip", kFastIterations).toJson();
    EXPECT_EQ(stored.dump().find("round trip"), std::string::npos);
    std::string error;
    const auto loaded = PasswordHash::fromJson(stored, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->iterations(), kFastIterations);
    EXPECT_TRUE(loaded->verify("round trip"));
}

// Reference value computed independently (Python hashlib.pbkdf2_hmac).
TEST(PasswordHashTest, MatchesStandardPbkdf2HmacSha256) {
    const Json entry = {{"salt", "c2FsdHNhbHRzYWx0c2FsdA=="},
                        {"iterations", 10000},
                        {"hash", "/HBtt7Z/7p0CzRvSN1B+KXrKNskvRts1UWw61zKTFUo="}};
    std::string error;
    const auto hash = PasswordHash::fromJson(entry, error);
    ASSERT_TRUE(hash) << error;
    // A round trip would pass even if hashing and verifying shared the same mistake; a value
    // computed elsewhere would not.
    EXPECT_TRUE(hash->verify("password"));
}

struct BadEntry {
    const char* name;
    Json entry;
};

class PasswordHashBadEntryTest : public ::testing::TestWithParam<BadEntry> {};

TEST_P(PasswordHashBadEntryTest, IsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(PasswordHash::fromJson(GetParam().entry, error));
    EXPECT_FALSE(error.empty());
}

// The cases cover wrong types as well as wrong values: a count given as the text "10000" is
// refused, not converted, and an entry holding a plain password is not taken for a hash.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordHashBadEntryTest,
    ::testing::Values(
        BadEntry{"NotObject", Json::array()},
        BadEntry{"MissingSalt", {{"iterations", 10000}, {"hash", "AAAAAAAAAAAAAAAAAAAAAA=="}}},
        BadEntry{
            "TooFewIterations",
            {{"salt", "AAAAAAAAAAA="}, {"iterations", 1}, {"hash", "AAAAAAAAAAAAAAAAAAAAAA=="}}},
        BadEntry{"IterationsText",
                 {{"salt", "AAAAAAAAAAA="},
                  {"iterations", "10000"},
                  {"hash", "AAAAAAAAAAAAAAAAAAAAAA=="}}},
        BadEntry{"HashNotBase64",
                 {{"salt", "AAAAAAAAAAA="}, {"iterations", 10000}, {"hash", "not base64!"}}},
        BadEntry{"PlainPassword", {{"password", "demo"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::devbackend
