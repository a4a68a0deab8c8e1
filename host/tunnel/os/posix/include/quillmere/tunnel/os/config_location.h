#pragma once

#include <string>

namespace quillmere::tunnel::os {

// The folder that the configuration file's own folder is made in: the system's state folder,
// or, only for a process without root rights, the temporary folder (TMPDIR when it is an
// absolute path, else /tmp). Root never takes a folder from its caller's environment: the
// system state folder is kept even when it is missing, and the write then fails.
std::string ConfigBaseFolder(bool systemFolderExists, bool runningAsRoot, const char* tmpdir);

}  // namespace quillmere::tunnel::os
