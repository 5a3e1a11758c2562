// tests/backup/game_search_test.cpp: where a first install finds the game, on real folders through the POSIX
// file layer, with the system's records given by hand: the list of programs, GOG's games, Steam's libraries
// (from a libraryfolders.vdf of either form), and a folder chosen one level above the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_tree.h"
#include "game_files_posix.h"
#include "game_search.h"
#include "payload_layout.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Writes the two files that are enough for the search to take a folder for a game. Folders holding
// other files, or nothing, are passed over, so each folder expected as a result below was made
// here.
void MakeGame(const fs::path& folder) {
    WriteTree(folder, {{layout::kGameTalkTable, Data("talk table", 64)},
                       {std::string(layout::kTexturePacks) + "/" + layout::kGuiArchive, Data("archive", 64)}});
}

// Hands back whatever a test puts in the fields; a list left alone is empty, which stands for a
// system with no such record.
struct Records : InstallRecords {
    std::vector<std::string> programs, steam, gog;
    std::vector<std::string> ProgramFolders() override { return programs; }
    std::vector<std::string> SteamFolders() override { return steam; }
    std::vector<std::string> GogFolders() override { return gog; }
};

TEST(GameSearch, SteamLibraryFoldersOfBothForms) {
    const struct {
        const char* what;
        const char* vdf;
        // Folders in file order, with single backslashes: the raw string keeps the doubled ones of
        // the file. In the older form only the numbered key gives a folder, though
        // TimeNextStatsReport has the same shape, and a path that the text breaks off inside is
        // still expected as far as it goes.
        std::vector<std::string> folders;
    } cases[] = {
        {"today's form", R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
		"apps"
		{
			"228980"		"201985773"
		}
	}
	"1"
	{
		"path"		"D:\\SteamLibrary"
		"totalsize"		"0"
	}
})",
         {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
        {"the older form", R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1577836800"
	"ContentStatsID"		"-4467112960312843418"
	"1"		"E:\\Игры\\Steam"
})",
         {"E:\\Игры\\Steam"}},
        {"no library", R"("libraryfolders" { })", {}},
        {"cut short", R"("libraryfolders" { "0" { "path" "D:\\Half)", {"D:\\Half"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SteamLibraryFolders(c.vdf), c.folders);
    }
}

class GameSearchFolders : public testing::Test {
protected:
    std::string At(const std::string& relative) const { return (root_.Path() / relative).string(); }

    TempDir root_;
    // HoldRoot is not called in these tests, so the search works on full paths with no folder
    // held.
    PosixGameFiles files_;
};

TEST_F(GameSearchFolders, EveryRecordLeadsToTheGamesItNamesAndNothingElse) {
    MakeGame(At("programs/SAVRO II"));
    MakeGame(At("gog/SAVRO II GOTY"));
    MakeGame(At("steam/steamapps/common/SAVRO II"));
    MakeGame(At("library/steamapps/common/Savro 2"));
    WriteTree(At("library/steamapps/common/Other game"), {{"game.exe", Data("another game", 10)}});
    // The library file lists the steam folder itself beside the second library, so one game is
    // reached both from the record and from the file and must still come out once.
    WriteTree(At("steam/steamapps"),
              {{"libraryfolders.vdf", BytesOf("\"libraryfolders\" { \"0\" { \"path\" \"" + At("steam") +
                                              "\" } \"1\" { \"path\" \"" + At("library") + "\" } }")}});
    WriteTree(At("not a game"), {{"readme.txt", Data("not a game", 10)}});
    // A game one level below a program's folder is not that program's: only the folder itself counts.
    MakeGame(At("above/SAVRO II"));

    Records records;
    // The first game comes again at the end with a trailing slash, and only its first spelling may
    // come out. The entries between are a folder with other files, a missing one, one whose game
    // lies a level deeper, and an empty path.
    records.programs = {At("programs/SAVRO II"), At("not a game"), At("missing"), At("above"), "",
                        At("programs/SAVRO II/")};
    records.gog = {At("gog/SAVRO II GOTY")};
    records.steam = {At("steam"), At("steam")};
    // Comparing vectors checks the order too: programs, then GOG, then Steam.
    EXPECT_EQ(FindGames(files_, records),
              (std::vector<std::string>{At("programs/SAVRO II"), At("gog/SAVRO II GOTY"),
                                        At("steam/steamapps/common/SAVRO II"), At("library/steamapps/common/Savro 2")}));

    Records none;
    EXPECT_TRUE(FindGames(files_, none).empty());
}

TEST_F(GameSearchFolders, AFolderChosenAboveTheGameIsTakenDownToIt) {
    MakeGame(At("Games/SAVRO II"));
    WriteTree(At("Games/Другая игра"), {{"game.exe", Data("another game", 10)}});
    MakeGame(At("Two/A"));
    MakeGame(At("Two/B"));
    WriteTree(At("Empty"), {});
    const struct {
        const char* chosen;
        std::optional<std::string> game;
    } cases[] = {
        {"Games/SAVRO II", At("Games/SAVRO II")},
        {"Games", At("Games/SAVRO II")},
        {"Two", std::nullopt},  // which one is not for the program to guess
        {"Empty", std::nullopt},
        {"Missing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // An empty choice is passed as an empty string, since At would turn it into the temporary
        // folder itself.
        EXPECT_EQ(GameAtOrJustBelow(files_, *c.chosen ? At(c.chosen) : std::string()), c.game);
    }
}

}  // namespace
