/*
 * Redirects a function that the test executable imports by overwriting its address in the
 * executable's import table, and puts the saved address back on destruction. Only calls made
 * through that table are redirected; calls from other modules, or through an address from
 * GetProcAddress, are not. If the import is not found, the hook stays empty and changes nothing.
 */
#include "import_hook.h"

#include <cstring>

namespace {

void** FindImportSlot(HMODULE module, const char* dllName, const char* functionName) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return nullptr;
    }
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        // Windows ignores case in DLL names, but exported function names are case-sensitive, hence
        // the strcmp below.
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), dllName) != 0) {
            continue;
        }
        // The two arrays run in parallel: the first keeps the names, the second holds the
        // addresses filled in by the loader. Stepping both together leads from a matching name to
        // its slot.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name entry, so its value must not be used as an offset
            // to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), functionName) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

}  // namespace

ImportHook::ImportHook(const char* dllName, const char* functionName, void* replacement) {
    _slot = FindImportSlot(GetModuleHandleW(nullptr), dllName, functionName);
    if (_slot) {
        _original = *_slot;
        write(_slot, replacement);
    }
}

ImportHook::~ImportHook() {
    if (_slot) {
        write(_slot, _original);
    }
}

void ImportHook::write(void** slot, void* value) {
    DWORD oldProtection = 0;
    // The page with the slot may be read-only after loading, so it is made writable for the store
    // and then gets its former protection back.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtection);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), oldProtection, &oldProtection);
}
