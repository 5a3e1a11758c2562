// backup/game_search.h: where a first install looks for the game, so that the setup program's folder page
// starts filled in. Only the places the system and the game libraries name are looked at, each one level deep
// at most: no disk is walked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game_files.h"

// What the system says about where programs and games were installed (the registry on Windows).
class InstallRecords {
public:
    virtual ~InstallRecords() = default;
    // The folder each entry of the list of programs names (InstallLocation), in both registry views, the
    // machine's and the user's.
    virtual std::vector<std::string> ProgramFolders() = 0;
    // The folders Steam is installed in: each holds steamapps\libraryfolders.vdf.
    virtual std::vector<std::string> SteamFolders() = 0;
    // The folders of the games GOG installed.
    virtual std::vector<std::string> GogFolders() = 0;
};

// Whether folder holds the game's two files (dialog.tlk, TexturePacks\qelt_tex_gui.erf).
bool HoldsTheGame(GameFiles& files, const std::string& folder);

// The library folders a libraryfolders.vdf names (its "path" values, or the numbered values of the older
// form), in their order.
std::vector<std::string> SteamLibraryFolders(const std::string& vdf);

// The game folder at folder, or the one game folder directly inside it (a player who chose the folder above
// the game); none when neither.
std::optional<std::string> GameAtOrJustBelow(GameFiles& files, const std::string& folder);

// Every game folder the records lead to, each once (ASCII letter case aside), in the order found: the list of
// programs, then GOG's games, then every Steam library's steamapps\common.
std::vector<std::string> FindGames(GameFiles& files, InstallRecords& records);
