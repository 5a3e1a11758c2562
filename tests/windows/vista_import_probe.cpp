// tests/windows/vista_import_probe.cpp: never shipped; imports a function that Windows XP lacks, so the XP
// import check can show that it fails on such a program.
#include <windows.h>

// Hidden by the XP-level headers on purpose.
extern "C" __declspec(dllimport) ULONGLONG WINAPI GetTickCount64(void);

int main() {
    return static_cast<int>(GetTickCount64() & 1);
}
