#pragma once

#include <string>

#include "helper_process.h"

namespace quillmere::host {

inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";
inline constexpr char kHelperFileName[] = "quillmere-tunnel-helper";
// Names another helper (a copy in a root-only folder, for the demo and the tests). Safe from
// a user: pkexec asks polkit, whose action admits the installed helper's path only.
inline constexpr char kHelperPathVariable[] = "QUILLMERE_TUNNEL_HELPER";

// Which helper the host starts: the one named by the variable (an absolute path), else the one
// beside tolvek_app (a build tree), else the installed one. The first two count only when they
// are programs of root's in folders only root can change, and are given by canonical path.
std::string HelperPath(const char* overridePath, const std::string& programFolder,
                       const std::string& installedPath);

// How: a host running as root starts it directly, with its own environment (the test seams
// reach it that way only); anyone else through pkexec, with a fixed small environment.
HelperProcess::Launch HelperLaunch(const std::string& helperPath, bool hostIsRoot);

}  // namespace quillmere::host
