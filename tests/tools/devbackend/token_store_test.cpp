/*
 * Follows access and refresh tokens from issue through expiry and one-time rotation until they are
 * forgotten. The store gets an access lifetime of 60 seconds and reads the time from _now, so time
 * passes only when a test adds to it. A token first stops working but is still recognised by its
 * status or label; after the retention a sweep drops it, and it then looks like a made-up one.
 * Issuing starts that sweep, so a test must issue again after moving the clock before it expects a
 * token to be gone.
 */
#include "token_store.h"

#include <gtest/gtest.h>

#include <set>

namespace quillmere::devbackend {
namespace {

using namespace std::chrono_literals;

class TokenStoreTest : public ::testing::Test {
protected:
    // Must stay above the store, whose clock function reads it.
    TokenStore::Clock::time_point _now = TokenStore::Clock::time_point(1000s);
    TokenStore _store{60s, [this] { return _now; }};
};

TEST_F(TokenStoreTest, IssuedAccessTokenIsValidUntilItsLifetimeEnds) {
    const auto pair = _store.issue("a@b.c");
    EXPECT_EQ(pair.expiresIn, 60s);
    auto check = _store.checkAccess(pair.accessToken);
    EXPECT_EQ(check.status, TokenStore::AccessStatus::Valid);
    EXPECT_EQ(check.email, "a@b.c");
    EXPECT_EQ(check.serial, pair.accessSerial);

    _now += 59s;
    EXPECT_EQ(_store.checkAccess(pair.accessToken).status, TokenStore::AccessStatus::Valid);
    // The end is exclusive: the token is valid at 59 seconds and expired at exactly 60.
    _now += 1s;
    EXPECT_EQ(_store.checkAccess(pair.accessToken).status, TokenStore::AccessStatus::Expired);
}

TEST_F(TokenStoreTest, UnknownAndRefreshTokensAreNotAccessTokens) {
    const auto pair = _store.issue("a@b.c");
    // The refresh token is known to the store, yet as an access token it counts as unknown, the
    // same as an invented or empty one.
    for (const std::string& token : {std::string("made-up"), std::string(), pair.refreshToken}) {
        EXPECT_EQ(_store.checkAccess(token).status, TokenStore::AccessStatus::Unknown) << token;
    }
}

TEST_F(TokenStoreTest, RefreshRotatesOnceAndKeepsTheUser) {
    const auto first = _store.issue("a@b.c");
    const auto second = _store.rotate(first.refreshToken);
    ASSERT_TRUE(second);
    EXPECT_NE(second->accessToken, first.accessToken);
    EXPECT_NE(second->refreshToken, first.refreshToken);
    EXPECT_EQ(_store.checkAccess(second->accessToken).email, "a@b.c");
    EXPECT_FALSE(_store.rotate(first.refreshToken));
    EXPECT_FALSE(_store.rotate(first.accessToken));
    // The two refused attempts above did not cancel the pair that replaced the first one.
    EXPECT_TRUE(_store.rotate(second->refreshToken));
}

TEST_F(TokenStoreTest, RefreshWorksAfterTheAccessTokenExpired) {
    const auto first = _store.issue("a@b.c");
    // Sixty times the access lifetime: a refresh token has a longer lifetime of its own.
    _now += 3600s;
    const auto second = _store.rotate(first.refreshToken);
    ASSERT_TRUE(second);
    EXPECT_EQ(_store.checkAccess(second->accessToken).status, TokenStore::AccessStatus::Valid);
}

TEST_F(TokenStoreTest, LabelsNameTheSerialAndNeverTheToken) {
    const auto first = _store.issue("a@b.c");
    const auto second = _store.issue("d@e.f");
    EXPECT_EQ(_store.label(first.accessToken), "access#1");
    EXPECT_EQ(_store.label(second.accessToken), "access#2");
    EXPECT_EQ(_store.label(first.refreshToken), "refresh#1");
    EXPECT_EQ(_store.label("whatever"), "invalid");
    // Neither expiry nor use takes a label away, so a token that no longer works can still be told
    // from an invalid one.
    _now += 3600s;
    EXPECT_EQ(_store.label(first.accessToken), "access#1");
    _store.rotate(second.refreshToken);
    EXPECT_EQ(_store.label(second.refreshToken), "refresh#2");
}

TEST_F(TokenStoreTest, TokensAreForgottenTheRetentionAfterTheyStopWorking) {
    // The first pair stops working at one moment: its access token expires as its refresh
    // token is used.
    const auto first = _store.issue("a@b.c");
    _now += 60s;
    // This pair starts at second 60, so its access token expires at 120, and its retention ends a
    // minute after that of the first pair.
    const auto second = _store.rotate(first.refreshToken);
    ASSERT_TRUE(second);

    // Each issue sweeps when an interval has passed since the last sweep.
    _now += TokenStore::kRetention - 1s;
    // The first pair stopped working at second 60 and has one second of its retention left, so
    // this issue must not drop it.
    _store.issue("d@e.f");
    EXPECT_EQ(_store.checkAccess(first.accessToken).status, TokenStore::AccessStatus::Expired);
    EXPECT_EQ(_store.label(first.accessToken), "access#1");
    EXPECT_EQ(_store.label(first.refreshToken), "refresh#1");

    _now += TokenStore::kSweepInterval;
    _store.issue("d@e.f");
    for (const auto& token : {first.accessToken, first.refreshToken}) {
        EXPECT_EQ(_store.checkAccess(token).status, TokenStore::AccessStatus::Unknown);
        EXPECT_EQ(_store.label(token), "invalid");
    }
    // The second pair stopped working later, and its refresh token not at all.
    EXPECT_EQ(_store.label(second->accessToken), "access#2");
    EXPECT_EQ(_store.label(second->refreshToken), "refresh#2");
    EXPECT_TRUE(_store.rotate(second->refreshToken));
}

TEST_F(TokenStoreTest, RefreshTokensEndWithTheirLifetimeAndAreForgottenLater) {
    const auto pair = _store.issue("a@b.c");
    _now += TokenStore::kRefreshLifetime;
    // Here too the end is exclusive: at exactly the lifetime the token is refused, though its
    // label remains.
    EXPECT_FALSE(_store.rotate(pair.refreshToken));
    EXPECT_EQ(_store.label(pair.refreshToken), "refresh#1");

    // Nothing is added beyond the retention: a token that ended exactly that long ago is already
    // dropped by the next issue.
    _now += TokenStore::kRetention;
    _store.issue("a@b.c");
    EXPECT_EQ(_store.label(pair.refreshToken), "invalid");
}

TEST_F(TokenStoreTest, TokensAreLongRandomAndUrlSafe) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const auto pair = _store.issue("a@b.c");
        for (const auto& token : {pair.accessToken, pair.refreshToken}) {
            // The length of 32 bytes in base64 without padding: 256 bits at six per character
            // round up to 43.
            EXPECT_EQ(token.size(), 43u);
            EXPECT_EQ(token.find_first_not_of(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                      std::string::npos);
            // insert reports false for a duplicate. Both kinds share the set, so all 40 tokens
            // must differ.
            EXPECT_TRUE(seen.insert(token).second);
        }
    }
}

}  // namespace
}  // namespace quillmere::devbackend
