// common/dll_search_win32.h: DLLs from the system only. Our programs lie in the game's Translation folder or are
// started in TexturePacks, and a game folder is often one that every user may write: a DLL of a system name
// planted there must never be loaded in the system's place, least of all by a program run as administrator.
#pragma once

// First thing in each program: takes the current folder out of the DLL search (Windows XP SP1 and later), and
// where the system has it (Windows 8 and later, Vista and 7 with their update), searches the system folder
// alone for the DLLs loaded while the program runs. Its own static imports are the system's known DLLs, which
// Windows takes from the system folder whatever lies beside the program.
void LoadDllsFromSystemOnly();
