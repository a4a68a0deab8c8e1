/*
 * Checks the three factories of the method answer type: each one sets the kind, and the tests then
 * read the public fields that go with it. Fields that a kind does not use are expected to stay
 * null, empty or unset.
 */
#include "quillmere/codec/method_response.h"

#include <gtest/gtest.h>

namespace quillmere::codec {
namespace {

TEST(MethodResponseTest, SuccessCarriesItsValue) {
    const auto response = MethodResponse::success(EncodableValue(int64_t{42}));
    EXPECT_EQ(response.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(response.value, EncodableValue(int64_t{42}));
    EXPECT_TRUE(MethodResponse::success().value.isNull());
}

TEST(MethodResponseTest, ErrorCarriesCodeMessageAndDetails) {
    const auto plain = MethodResponse::error("INVALID_CONFIG", "Missing endpoint");
    EXPECT_EQ(plain.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(plain.errorCode, "INVALID_CONFIG");
    EXPECT_EQ(plain.errorMessage, "Missing endpoint");
    EXPECT_FALSE(plain.errorDetails.has_value());

    // Details given as null still count as given: the optional is set and holds a null value,
    // unlike in the plain error above.
    const auto detailed = MethodResponse::error("E", "m", EncodableValue());
    ASSERT_TRUE(detailed.errorDetails.has_value());
    EXPECT_TRUE(detailed.errorDetails->isNull());
}

TEST(MethodResponseTest, NotImplementedHasNoPayload) {
    const auto response = MethodResponse::notImplemented();
    EXPECT_EQ(response.kind, MethodResponse::Kind::NotImplemented);
    EXPECT_TRUE(response.value.isNull());
    EXPECT_TRUE(response.errorCode.empty());
}

}  // namespace
}  // namespace quillmere::codec
