#pragma once

// The version the sidebar and the settings footer show.
inline constexpr char kAppVersion[] = "v1.2.0";
