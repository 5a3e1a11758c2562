// backup/main_posix.cpp: the backup program on POSIX hosts, for tests and development.
#include "command_line.h"
#include "game_files_posix.h"

int main(int argc, char** argv) {
    PosixGameFiles files;
    return RunBackupCommand(std::vector<std::string>(argv + 1, argv + argc), files);
}
