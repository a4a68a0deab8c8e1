#pragma once

#include <cstdint>

// The brand palette as 32-bit ARGB values, without Qt: the dark theme and the build-time
// logo and icon generator both take their colours from here.
namespace BrandPalette {

inline constexpr std::uint32_t kPrimary = 0xFF7C3AED;
inline constexpr std::uint32_t kSecondary = 0xFF06B6D4;
inline constexpr std::uint32_t kTertiary = 0xFFA855F7;
inline constexpr std::uint32_t kSurface = 0xFF08081A;
inline constexpr std::uint32_t kCardBackground = 0xFF0D1B3E;
inline constexpr std::uint32_t kCardBorder = 0xFF1A2F5A;
inline constexpr std::uint32_t kSidebarBackground = 0xFF0A1020;

}  // namespace BrandPalette
