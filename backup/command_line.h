// backup/command_line.h: the program's command line, for the setup program and its uninstaller:
//   gamebackup stage GAME PATHS_FILE [--made-translation] [--report FILE]
//   gamebackup install GAME PATHS_FILE [--made-translation] [--report FILE]
//   gamebackup restore GAME PATHS_FILE [--virtual-store DIR] [--report FILE]
//   gamebackup recover GAME PATHS_FILE [--made-translation] [--report FILE]
//   gamebackup check GAME PATHS_FILE --release RELEASE_FILE [--report FILE]
//   gamebackup find [--chosen FOLDER] [--report FILE]
// --made-translation: the setup program makes GAME\Translation to stage the release in (stage makes it;
// recover: for an install that stopped before its journal, so that the folder goes with the stage).
// check: whether every path an install of the release would write fits the length Windows opens; nothing is
// written. RELEASE_FILE lists every file and folder of the release's Translation folder, relative to it, in the
// form of PATHS_FILE.
// find: the game folders that the list of programs, GOG and Steam's libraries name, one a line; with --chosen,
// the game at FOLDER or the one game folder just inside it. Status 0 when one or more were found, else 2.
// PATHS_FILE: UTF-8, one path a line relative to GAME, with backslashes. Every line of the report goes to
// standard output in UTF-8, and with --report also to FILE in UTF-16LE with a byte order mark and CRLF line
// ends, which NSIS reads a line at a time.
#pragma once

#include <string>
#include <vector>

#include "game_files.h"
#include "game_search.h"

// arguments: without the program's name. Returns the exit status (BackupStatus).
int RunBackupCommand(const std::vector<std::string>& arguments, GameFiles& files, InstallRecords& records);
