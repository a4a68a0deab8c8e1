#pragma once

#include <windows.h>

// Points one imported function of the test executable at a replacement for the hook's
// lifetime, so that a test can see the calls the code under test makes to the system.
class ImportHook {
public:
    ImportHook(const char* dllName, const char* functionName, void* replacement);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool installed() const { return _slot != nullptr; }

private:
    static void write(void** slot, void* value);

    void** _slot = nullptr;
    void* _original = nullptr;
};
