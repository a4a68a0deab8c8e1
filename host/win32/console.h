#pragma once

namespace quillmere::host {

// Attaches to the parent's console; without one, opens a console only when a debugger
// watches, so that the log is visible there.
void AttachOrCreateConsole();

// Opens a new console and points the standard streams at it.
void CreateAndAttachConsole();

}  // namespace quillmere::host
