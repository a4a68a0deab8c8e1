#pragma once

#include <cstdint>

// Byte values of the wire format described in standard_codec.h.
namespace quillmere::codec::wire {

inline constexpr uint8_t kNull = 0x00;
inline constexpr uint8_t kFalse = 0x01;
inline constexpr uint8_t kTrue = 0x02;
inline constexpr uint8_t kInt32 = 0x03;
inline constexpr uint8_t kInt64 = 0x04;
inline constexpr uint8_t kDouble = 0x05;
inline constexpr uint8_t kString = 0x06;
inline constexpr uint8_t kList = 0x07;
inline constexpr uint8_t kMap = 0x08;

inline constexpr uint8_t kMethodCall = 0x40;
inline constexpr uint8_t kSuccess = 0x41;
inline constexpr uint8_t kError = 0x42;
inline constexpr uint8_t kNotImplemented = 0x43;

inline constexpr uint8_t kAbsent = 0x00;
inline constexpr uint8_t kPresent = 0x01;

// Sizes below kSize16 are written as one byte; the markers announce a wider size.
inline constexpr uint8_t kSize16 = 252;
inline constexpr uint8_t kSize32 = 253;
inline constexpr uint8_t kSize64 = 254;

}  // namespace quillmere::codec::wire
