// backup/main_posix.cpp: the backup program on POSIX hosts, for tests and development.
#include <cstdio>

#include "command_line.h"
#include "game_files_posix.h"
#include "originals.h"
#include "sha256.h"

namespace {

// A POSIX host keeps no record of Windows programs: find looks only where it is told.
class NoInstallRecords : public InstallRecords {
public:
    std::vector<std::string> ProgramFolders() override { return {}; }
    std::vector<std::string> SteamFolders() override { return {}; }
    std::vector<std::string> GogFolders() override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    PosixGameFiles files;
    NoInstallRecords records;
    // As on Windows: without SHA-256 the run stops before it changes anything, with the reason.
    try {
        Sha256().HexDigest();
        return RunBackupCommand(std::vector<std::string>(argv + 1, argv + argc), files, records);
    } catch (const Sha256Unavailable& failure) {
        std::printf("%s\n", failure.what());
        return kBackupFailed;
    }
}
