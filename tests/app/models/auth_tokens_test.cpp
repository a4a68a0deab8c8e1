/*
 * Checks how a pair of tokens is read from JSON and written back, and how reading fails on input
 * of the wrong shape. Good input makes a full round trip, with unknown keys dropped. Bad input
 * runs through a table of sources, where the thrown error must carry an exact text that names the
 * field and the kind found but leaves the value out.
 */
#include "app/models/auth_tokens.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/models/type_error.h"

using json = nlohmann::ordered_json;

namespace {

TEST(AuthTokensTest, ReadsBothTokensAndWritesThemBack) {
    const json source = json::parse(R"({"refresh_token":"r-1","access_token":"a-1","extra":3})");

    const AuthTokens tokens = AuthTokens::fromJson(source);

    EXPECT_EQ(tokens.accessToken(), "a-1");
    EXPECT_EQ(tokens.refreshToken(), "r-1");
    // The source lists refresh_token first, yet the dump starts with access_token: ordered_json
    // keeps insertion order, so this pins the order in which toJson adds its keys, as well as the
    // loss of extra.
    EXPECT_EQ(tokens.toJson().dump(), R"({"access_token":"a-1","refresh_token":"r-1"})");
    EXPECT_EQ(AuthTokens::fromJson(tokens.toJson()), tokens);
}

struct BadTokensCase {
    std::string name;
    std::string source;
    std::string expectedText;
};

void PrintTo(const BadTokensCase& c, std::ostream* out) {
    *out << c.name;
}

class AuthTokensTypeErrorTest : public ::testing::TestWithParam<BadTokensCase> {};

TEST_P(AuthTokensTypeErrorTest, FailsWithTypeErrorThatShowsNoTokenValue) {
    const json source = json::parse(GetParam().source);
    try {
        AuthTokens::fromJson(source);
        // Reached when fromJson accepts the bad source; without it a missing exception would let
        // the test pass unnoticed.
        FAIL() << "no TypeError";
    } catch (const TypeError& error) {
        EXPECT_EQ(error.text(), GetParam().expectedText);
        EXPECT_EQ(error.typeName(), "TypeError");
        // Each source holds the word secret as a token value, sometimes in the valid field beside
        // the bad one, so an error text that echoed its input would be caught here.
        EXPECT_EQ(error.text().find("secret"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AuthTokensTypeErrorTest,
    ::testing::Values(
        BadTokensCase{"MissingRefresh", R"({"access_token":"secret"})",
                      R"(missing "refresh_token": expected a string)"},
        BadTokensCase{"MissingAccess", R"({"refresh_token":"secret"})",
                      R"(missing "access_token": expected a string)"},
        BadTokensCase{"NullAccess", R"({"access_token":null,"refresh_token":"secret"})",
                      R"("access_token" is null, expected a string)"},
        BadTokensCase{"NumberRefresh", R"({"access_token":"secret","refresh_token":7})",
                      R"("refresh_token" is number, expected a string)"},
        BadTokensCase{"ObjectAccess", R"({"access_token":{"v":"secret"},"refresh_token":"x"})",
                      R"("access_token" is object, expected a string)"},
        BadTokensCase{"NotAnObject", R"(["secret","secret"])",
                      "AuthTokens expects a JSON object, got array"},
        BadTokensCase{"Text", R"("secret")", "AuthTokens expects a JSON object, got string"}),
    [](const auto& info) { return info.param.name; });

// An empty string has the right kind and is accepted, unlike null or a missing key, which raise
// the error.
TEST(AuthTokensTest, EmptyTextsAreStillTexts) {
    const AuthTokens tokens =
        AuthTokens::fromJson(json::parse(R"({"access_token":"","refresh_token":""})"));

    EXPECT_EQ(tokens.accessToken(), "");
    EXPECT_EQ(tokens.refreshToken(), "");
}

}  // namespace
