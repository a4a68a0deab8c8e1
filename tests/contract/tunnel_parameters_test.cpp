/*
 * Checks how the seven strings that describe a tunnel are written to an encodable map and read
 * back. One test pins the keys and their order, and a round trip shows that values return
 * unchanged. The last group gives the reader odd maps and non-maps and follows a single key, dns,
 * while making sure that no other field gets filled.
 */
#include "quillmere/contract/tunnel_parameters.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmere::contract {
namespace {

using codec::EncodableList;
using codec::EncodableMap;
using codec::EncodableValue;

// The values are given by position, in the order of the map's keys below. They all differ, so two
// swapped fields would show up.
const TunnelParameters kSample{"private=",  "client=", "server=",    "vpn.example.net:51820",
                               "0.0.0.0/0", "9.9.9.9", "10.7.0.5/32"};

TEST(TunnelParametersTest, MapHoldsTheSevenStringsInKeyOrder) {
    const EncodableValue expected = EncodableMap{
        {"privateKey", "private="},     {"publicKey", "client="},
        {"serverPublicKey", "server="}, {"endpoint", "vpn.example.net:51820"},
        {"allowedIps", "0.0.0.0/0"},    {"dns", "9.9.9.9"},
        {"address", "10.7.0.5/32"},
    };
    EXPECT_EQ(kSample.toMap(), expected);
}

struct RoundTripCase {
    const char* name;
    TunnelParameters parameters;
};

class TunnelParametersRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TunnelParametersRoundTripTest, MapReadsBackAsTheSameParameters) {
    const TunnelParameters& parameters = GetParam().parameters;
    EXPECT_EQ(TunnelParameters::fromMap(parameters.toMap()), parameters);
}

// Blanks, line breaks and empty strings must survive as they are: conversion does no trimming, so
// " a " comes back with both spaces.
INSTANTIATE_TEST_SUITE_P(
    Values, TunnelParametersRoundTripTest,
    ::testing::Values(RoundTripCase{"Sample", kSample}, RoundTripCase{"AllEmpty", {}},
                      RoundTripCase{"BlanksAndLineBreaksKept",
                                    {" a ", "\tb", "c\r\n", "d\ne", "", "  ", "\xE2\x80\x94"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the host reads from a call's map: only string values of string keys count.
struct KeyCase {
    const char* name;
    EncodableValue map;
    std::string dns;
};

class TunnelParametersKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TunnelParametersKeyTest, MissingOrOtherKindsReadAsEmpty) {
    const TunnelParameters read = TunnelParameters::fromMap(GetParam().map);
    EXPECT_EQ(read.dns, GetParam().dns);
    // With dns cleared, what was read must equal a default object. This catches a value that
    // landed in the wrong field, and in the Missing row a number accepted as the address.
    TunnelParameters others = read;
    others.dns.clear();
    EXPECT_EQ(others, TunnelParameters{});
}

// A value of another kind is not converted: the number 9 reads as empty, not as "9". A list
// holding "dns" and an address is not taken for a pair, and of two dns entries the first wins. An
// entry with a non-string key is passed over without ending the search, so the dns after it is
// still found.
INSTANTIATE_TEST_SUITE_P(
    Maps, TunnelParametersKeyTest,
    ::testing::Values(
        KeyCase{"String", EncodableMap{{"dns", "9.9.9.9"}}, "9.9.9.9"},
        KeyCase{"Missing", EncodableMap{{"address", int32_t{1}}}, ""},
        KeyCase{"Int32", EncodableMap{{"dns", int32_t{9}}}, ""},
        KeyCase{"Int64", EncodableMap{{"dns", int64_t{9}}}, ""},
        KeyCase{"Bool", EncodableMap{{"dns", true}}, ""},
        KeyCase{"Null", EncodableMap{{"dns", EncodableValue()}}, ""},
        KeyCase{"List", EncodableMap{{"dns", EncodableList{"1.1.1.1"}}}, ""},
        KeyCase{"NotAMap", EncodableList{"dns", "9.9.9.9"}, ""},
        KeyCase{"NullValue", EncodableValue(), ""},
        KeyCase{"FirstOfTwo", EncodableMap{{"dns", "first"}, {"dns", "second"}}, "first"},
        KeyCase{"NonStringKeySkipped", EncodableMap{{int32_t{1}, "x"}, {"dns", "after"}}, "after"},
        KeyCase{"KeysAreCaseSensitive", EncodableMap{{"DNS", "9.9.9.9"}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::contract
