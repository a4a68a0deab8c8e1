/*
 * Checks the masking of private key values in three forms: inside log text, in a copy of a JSON
 * document, and in free text that may repeat a key found in a document. The first two go by the
 * key's name at any depth. The last collects the values stored under such names and replaces them
 * wherever the text contains them.
 */
#include "app/models/redaction.h"

#include <string>

#include <gtest/gtest.h>

#include "app/models/json_text.h"

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

TEST(RedactionTest, LogTextHidesPrivateKeysAtAnyDepth) {
    const Json value = Json::parse(R"({
        "private_key": "cHOtddA3VG6nLQuvj83d",
        "peer": {"privateKey": {"nested": "cHHhkkL1PN3yMOwkdWte"}, "public_key": "pub"},
        "list": [{"private_key": "cHLvsoC3DP6lOKqhjBelSVB="}],
        "private_keys": "not a key name"
    })");
    const std::string mask(Redaction::kPrivateKeyMask);
    // An object stored under a private key name is masked as a whole, so nested never shows. The
    // plural private_keys is another name and its value stays.
    EXPECT_EQ(JsonText::logText(value), "{private_key: " + mask + ", peer: {privateKey: " + mask +
                                            ", public_key: pub}, list: [{private_key: " + mask +
                                            "}], private_keys: not a key name}");
    // The plain rule is unchanged: the masking belongs to log lines only.
    EXPECT_NE(JsonText::toText(value).find("cHOtddA3VG6nLQuvj83d"), std::string::npos);
}

TEST(RedactionTest, PrivateKeyNames) {
    EXPECT_TRUE(Redaction::isPrivateKeyName("private_key"));
    EXPECT_TRUE(Redaction::isPrivateKeyName("privateKey"));
    // Names are compared exactly: a capital first letter or a trailing blank makes a different
    // name.
    EXPECT_FALSE(Redaction::isPrivateKeyName("PrivateKey"));
    EXPECT_FALSE(Redaction::isPrivateKeyName("public_key"));
    EXPECT_FALSE(Redaction::isPrivateKeyName("private_key "));
}

TEST(RedactionTest, MaskedReplacesEveryPrivateKeyValueAndKeepsTheRest) {
    const Json value = Json::parse(R"({
        "session": {"id": "s-1"},
        "config": {"private_key": "k1", "endpoint": "e.test:51820"},
        "peers": [{"privateKey": {"deep": "k2"}}, 3],
        "privateKey": null
    })");
    // Even a null under a private key name becomes the mask, so the result does not reveal whether
    // a key was set.
    const Json expected = Json::parse(R"({
        "session": {"id": "s-1"},
        "config": {"private_key": "<hidden>", "endpoint": "e.test:51820"},
        "peers": [{"privateKey": "<hidden>"}, 3],
        "privateKey": "<hidden>"
    })");
    EXPECT_EQ(Redaction::masked(value), expected);
    EXPECT_EQ(Redaction::masked(Json::parse("[1, \"x\"]")), Json::parse("[1, \"x\"]"));
    EXPECT_EQ(Redaction::masked(Json("plain")), Json("plain"));
}

TEST(RedactionTest, HidePrivateKeysReplacesEveryOccurrenceOfEveryKey) {
    const Json root = Json::parse(R"({
        "private_key": "AAA",
        "wg": {"privateKey": 42, "other": {"private_key": "   "}},
        "n": {"private_key": null}
    })");
    // AAAA contains AAA once, which leaves the last A behind the mask. The number 42 is searched
    // for by its text.
    EXPECT_EQ(Redaction::hidePrivateKeys("x AAA y AAAA 42", root),
              "x <hidden> y <hidden>A <hidden>");
    // Blank and null values are no secrets to look for.
    EXPECT_EQ(Redaction::hidePrivateKeys("a   b null", root), "a   b null");
    EXPECT_EQ(Redaction::hidePrivateKeys("AAA", Json::parse("[1]")), "AAA");
}
