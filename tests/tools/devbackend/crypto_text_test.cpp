/*
 * Compares the text and crypto helpers with fixed, known results: Base64 both ways, its URL form,
 * random bytes, SHA-256 and byte comparison. The tests share no state.
 */
#include "crypto_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmere::devbackend {
namespace {

struct Base64Case {
    std::string raw;
    std::string text;
};

class Base64Test : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, EncodesAndDecodesBothWays) {
    const Bytes raw(GetParam().raw.begin(), GetParam().raw.end());
    EXPECT_EQ(CryptoText::base64(raw), GetParam().text);
    const auto decoded = CryptoText::fromBase64(GetParam().text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, raw);
}

// The inputs cover each padding length: one byte left over gives "==", two give "=", and full
// groups of three give none.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Test,
                         ::testing::Values(Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                           Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foobar", "Zm9vYmFy"}));

TEST(CryptoTextTest, RejectsTextThatIsNotBase64) {
    // In order: empty text, a length that is no multiple of four, a character outside the
    // alphabet, an inner space and a trailing newline.
    for (const char* text : {"", "Zg=", "Zm9v!A==", "Zm 9v", "Zm9v\n"}) {
        EXPECT_FALSE(CryptoText::fromBase64(text)) << text;
    }
}

TEST(CryptoTextTest, UrlFormHasNoPaddingOrUnsafeCharacters) {
    // These 24 bits split into the six-bit values 62, 63, 62, 63, the two whose characters differ
    // between the standard and URL alphabets.
    const Bytes bytes = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(CryptoText::base64(bytes), "+/+/");
    EXPECT_EQ(CryptoText::base64Url(bytes), "-_-_");
    EXPECT_EQ(CryptoText::base64Url({0x66}), "Zg");
}

TEST(CryptoTextTest, RandomBytesDifferBetweenCalls) {
    const Bytes a = CryptoText::randomBytes(32);
    const Bytes b = CryptoText::randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two fair draws of 32 bytes match with a chance of 1 in 2^256, so a failure here means a
    // broken source.
    EXPECT_NE(a, b);
}

TEST(CryptoTextTest, Sha256MatchesKnownDigest) {
    EXPECT_EQ(CryptoText::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoTextTest, ConstantTimeEqualsComparesContentAndLength) {
    EXPECT_TRUE(CryptoText::constantTimeEquals({1, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(CryptoText::constantTimeEquals({1, 2, 3}, {1, 2, 4}));
    // The shorter input is a prefix of the longer one, so comparing only the common part would
    // wrongly succeed.
    EXPECT_FALSE(CryptoText::constantTimeEquals({1, 2, 3}, {1, 2}));
}

}  // namespace
}  // namespace quillmere::devbackend
