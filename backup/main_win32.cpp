// backup/main_win32.cpp: the backup program on Windows. The command line is read in UTF-16 from the system,
// so every name of a game folder comes through whatever the code page, and handed on in UTF-8.
// First: it takes back the names that <windows.h> makes macros of before the interface is read.
#include "game_files_win32.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "originals.h"
#include "utf16_win32.h"

int main() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return kBackupUsage;
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(FromUtf16(words[i]));
    LocalFree(words);
    // The report is UTF-8: a console shows it as such.
    SetConsoleOutputCP(CP_UTF8);
    Win32GameFiles files;
    return RunBackupCommand(arguments, files);
}
