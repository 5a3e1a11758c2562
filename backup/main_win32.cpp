// backup/main_win32.cpp: the backup program on Windows. The command line is read in UTF-16 from the system,
// so every name of a game folder comes through whatever the code page, and handed on in UTF-8.
// First: it takes back the names that <windows.h> makes macros of before the interface is read.
#include "game_files_win32.h"

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "dll_search_win32.h"
#include "install_records_win32.h"
#include "originals.h"
#include "sha256.h"
#include "utf16_win32.h"

int main() {
    LoadDllsFromSystemOnly();
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return kBackupUsage;
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(FromUtf16(words[i]));
    LocalFree(words);
    // The report is UTF-8: a console shows it as such.
    SetConsoleOutputCP(CP_UTF8);
    Win32GameFiles files;
    RegistryInstallRecords records;
    // Without SHA-256 no original can be checked: the hash up front stops the run before it changes anything,
    // with the reason. Should the library fail later, the run ends there as a killed one would: the journal
    // lets the next run finish or undo it.
    try {
        Sha256().HexDigest();
        return RunBackupCommand(arguments, files, records);
    } catch (const Sha256Unavailable& failure) {
        std::printf("%s\n", failure.what());
        return kBackupFailed;
    }
}
