// backup/install_records_win32.h: the registry's records of installed programs and game libraries.
#pragma once

#include "game_search.h"

class RegistryInstallRecords : public InstallRecords {
public:
    std::vector<std::string> ProgramFolders() override;
    std::vector<std::string> SteamFolders() override;
    std::vector<std::string> GogFolders() override;
};
