/*
 * Connects the process to a console: a parent's console is attached without reopening any stream,
 * while a newly created one gets stdout and stderr reopened on it.
 */
#include "console.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iostream>

#include <quillmere_engine.h>

namespace quillmere::host {

void AttachOrCreateConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        CreateAndAttachConsole();
    }
}

void CreateAndAttachConsole() {
    if (!AllocConsole()) {
        return;
    }
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    // This follows the reopening, so that the streams are resynchronized with their new target.
    std::ios::sync_with_stdio(true);
    QuillmereResyncOutputStreams();
}

}  // namespace quillmere::host
