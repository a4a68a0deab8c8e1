#pragma once

// Code points of the Material Icons font for the icons the screens use.
namespace Icons {

inline constexpr char16_t shield = 0xE9E0;         // orb, feature bullet
inline constexpr char16_t speed = 0xE9E4;          // speedometer
inline constexpr char16_t publicGlobe = 0xE80B;    // globe
inline constexpr char16_t mailOutline = 0xE0E1;    // envelope, outlined
inline constexpr char16_t lockOutline = 0xE899;    // padlock, outlined
inline constexpr char16_t visibility = 0xE8F4;     // open eye
inline constexpr char16_t visibilityOff = 0xE8F5;  // crossed-out eye
inline constexpr char16_t login = 0xEA77;          // log-in arrow
inline constexpr char16_t logout = 0xE9BA;         // log-out arrow
inline constexpr char16_t home = 0xE88A;           // house
inline constexpr char16_t dns = 0xE875;            // server rack
inline constexpr char16_t barChart = 0xE26B;       // bar chart
inline constexpr char16_t settings = 0xE8B8;       // gear
inline constexpr char16_t timer = 0xE425;          // timer
inline constexpr char16_t locationOn = 0xE0C8;     // location pin
inline constexpr char16_t arrowDownward = 0xE5DB;  // downward arrow
inline constexpr char16_t arrowUpward = 0xE5D8;    // upward arrow
inline constexpr char16_t search = 0xE8B6;         // magnifier
inline constexpr char16_t wifiOff = 0xE648;        // Wi-Fi off
inline constexpr char16_t refresh = 0xE5D5;        // refresh
inline constexpr char16_t checkCircle = 0xE86C;    // check circle
inline constexpr char16_t check = 0xE5CA;          // check mark
inline constexpr char16_t star = 0xE838;           // star, filled
inline constexpr char16_t starBorder = 0xE83A;     // star, outlined
inline constexpr char16_t warningAmber = 0xF083;   // warning triangle, outlined

}  // namespace Icons
