// common/dll_search_win32.cpp
#include "dll_search_win32.h"

#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

void LoadDllsFromSystemOnly() {
    // Looked up: Windows XP and an unpatched Vista or 7 lack it, and the programs must start there.
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    if (const HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        const FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
        if (found)
            reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void*>(found))(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    SetDllDirectoryW(L"");
}
