#pragma once

#include "quillmere/tunnel/native_string.h"

namespace quillmere::tunnel {

// The tool that installs and removes tunnels, or empty. Logs where it was found, or that it
// was not. Never cached: an installation made while the host runs is found by the next call.
NativeString FindWireGuardExe();

// The tool that shows a running tunnel, or empty. Logs nothing.
NativeString FindWgExe();

}  // namespace quillmere::tunnel
