#pragma once

#include <string>

namespace quillmere::host {

// Why the installed tolvek_app must not start from its folder, or empty when only root can
// change what it would load: the folder, everything in it (the engine library, data/app.so,
// the assets) and every folder above it (those may be writable by others only when sticky).
// The program runs as any user who starts it, so a user who could swap one of these files
// would run code as the next.
std::string InstalledFolderProblem(const std::string& folder);

}  // namespace quillmere::host
