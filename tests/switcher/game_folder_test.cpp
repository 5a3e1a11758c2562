// tests/switcher/game_folder_test.cpp: ApplyChoice on a real game folder with the system's own platform
// and the real patcher, through apply_probe (natively, or the Windows build under Wine).
#include "game_folder.h"

namespace {

TEST(GameFolder, EachChoiceInstallsItsTalkTableAndFonts) {
    for (int gender : {0, 1}) {
        for (int resolution : {0, 1}) {
            SCOPED_TRACE("gender " + std::to_string(gender) + ", resolution " + std::to_string(resolution));
            GameFolder folder;
            EXPECT_EQ(folder.Apply(gender, resolution, folder.OwnPath()), std::vector<std::string>{});
            folder.ExpectInstalled(gender, resolution);
        }
    }
}

// Cyrillic letters on an English Windows, Greek and CJK on a Russian one: letters its code page cannot spell.
TEST(GameFolder, AFolderNameInAnyScriptInstallsEveryChoice) {
    for (const char* name : {"Игра на русском", "Παιχνίδι 游戏 ゲーム"}) {
        for (int gender : {0, 1}) {
            for (int resolution : {0, 1}) {
                SCOPED_TRACE(std::string(name) + ", gender " + std::to_string(gender) + ", resolution " +
                             std::to_string(resolution));
                GameFolder folder("", "", name);
                EXPECT_EQ(folder.Apply(gender, resolution, folder.OwnPath()), std::vector<std::string>{});
                folder.ExpectInstalled(gender, resolution);
            }
        }
    }
}

TEST(GameFolder, FontsFolderAlreadyThereIsMergedThenRemovedWhole) {
    GameFolder folder;
    const FileTree stale = {{"ui_frame", Data("stale frame", 33)}, {"fnt_small", Data("stale small", 20)}};
    WriteTree(folder.TexturePacks() / layout::kInstalledFontFolder, stale);
    EXPECT_EQ(folder.Apply(1, 0, folder.OwnPath()), std::vector<std::string>{});
    EXPECT_EQ(folder.TexturePacksNow(), folder.ExpectedTexturePacks(0));
    // The merged folder: the set's fonts over the stale ones of the same name, the others kept.
    FileTree merged = folder.fonts[0];
    merged["ui_frame"] = stale.at("ui_frame");
    folder.ExpectArchiveHolds(merged, TotalSize(merged));
}

TEST(GameFolder, MissingTalkTableShowsMessageOneAndTheRestStillHappens) {
    GameFolder folder;
    fs::remove(folder.Translation() / layout::kTalkTableMale);
    const Bytes before = ReadFileBytes(folder.TalkTable().string());
    EXPECT_EQ(folder.Apply(0, 1, folder.OwnPath()), std::vector<std::string>{kMessage1});
    EXPECT_TRUE(ReadFileBytes(folder.TalkTable().string()) == before);
    EXPECT_EQ(folder.TexturePacksNow(), folder.ExpectedTexturePacks(1));
    folder.ExpectArchiveHolds(folder.fonts[1], TotalSize(folder.fonts[1]));
}

TEST(GameFolder, MissingArchiveShowsMessageTwo) {
    GameFolder folder;
    fs::remove(folder.TexturePacks() / layout::kGuiArchive);
    EXPECT_EQ(folder.Apply(1, 1, folder.OwnPath()), std::vector<std::string>{kMessage2});
    EXPECT_TRUE(ReadFileBytes(folder.TalkTable().string()) == folder.talkTables[1]);
    EXPECT_EQ(folder.TexturePacksNow(), folder.ExpectedTexturePacks(1, false));
}

TEST(GameFolder, ApplyingAgainSwitchesAndAppendsAgain) {
    GameFolder folder;
    EXPECT_EQ(folder.Apply(1, 1, folder.OwnPath()), std::vector<std::string>{});
    EXPECT_EQ(folder.Apply(0, 0, folder.OwnPath()), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(folder.TalkTable().string()) == folder.talkTables[0]);
    std::set<std::string> both = folder.ExpectedTexturePacks(0);
    for (const std::string& name : folder.ExpectedTexturePacks(1)) both.insert(name);
    EXPECT_EQ(folder.TexturePacksNow(), both);
    folder.ExpectArchiveHolds(folder.fonts[0], TotalSize(folder.fonts[0]) + TotalSize(folder.fonts[1]));
}

TEST(GameFolder, SwitcherOutsideItsPlaceTouchesNothing) {
    GameFolder folder;
    fs::copy_file(folder.Translation() / layout::kSwitcherName, folder.Translation() / "langtoggle (2).exe");
    const FileTree before = ReadTree(folder.Game());
    EXPECT_EQ(folder.Apply(1, 1, folder.OwnPath("langtoggle (2).exe")), std::vector<std::string>{kRefusal});
    EXPECT_TRUE(ReadTree(folder.Game()) == before);
}

TEST(GameFolder, StartedByItsShortPathItWorksUnderItsOwnTitle) {
    if (!Target().windows) GTEST_SKIP() << "8.3 names are Windows'";
    // The probe stands in for the switcher and takes its own path as the switcher does.
    GameFolder folder("", Target().program);
    const std::vector<std::string> shortPath = GameFolder::Lines(folder.Run({"--short-path", folder.OwnPath()}), "");
    ASSERT_EQ(shortPath.size(), 1u);
    ASSERT_NE(shortPath[0].find("~"), std::string::npos) << shortPath[0];
    const std::string out = folder.Run({"1", "0"}, shortPath[0]);
    EXPECT_EQ(GameFolder::Lines(out, "CAPTION "), std::vector<std::string>{"langtoggle"}) << out;
    EXPECT_EQ(GameFolder::Lines(out, "MESSAGE "), std::vector<std::string>{});
    folder.ExpectInstalled(1, 0);
}

// A game folder so deep that the fonts' paths in the texture set pass the classic 260-character limit while
// its top level, the patcher among it, does not: the shell cannot be trusted with the fonts (Windows' skips
// them, Wine's copies them), and the player is told once.
TEST(GameFolder, FontsPastTheLengthLimitAreReportedOnceAndNothingIsLeftBehind) {
    if (!Target().windows) GTEST_SKIP() << "no such limit here";
    // G\Translation\TexturePacks1024\pakmendi.exe is G plus 42 characters, its fonts G plus 45 and more.
    constexpr std::size_t kGameLength = 216;
    const std::size_t scratchLength = Target().Show(TempDir().Path().string()).size();
    ASSERT_LT(scratchLength + 2, kGameLength);
    const std::size_t nameLength = kGameLength - scratchLength - 1;
    std::string name;
    while (nameLength - name.size() > 51) name += std::string(50, 'd') + "/";
    name += std::string(nameLength - name.size(), 'd');
    GameFolder folder("", "", name);
    ASSERT_EQ(Target().Show(folder.Game().string()).size(), kGameLength);
    EXPECT_EQ(folder.Apply(1, 1, folder.OwnPath()), std::vector<std::string>{kMessage2});
    EXPECT_TRUE(ReadFileBytes(folder.TalkTable().string()) == folder.talkTables[1]);
    const std::set<std::string> left = folder.TexturePacksNow();
    EXPECT_EQ(left.count(layout::kPatcherName), 0u);
    EXPECT_EQ(left.count(std::string(layout::kInstalledFontFolder) + "/"), 0u);
    EXPECT_EQ(left.count(std::string(layout::kFontFolder) + "/"), 0u);
}

struct LinkCase {
    const char* what;
    void (*link)(const GameFolder& folder, const fs::path& outside);
    std::vector<std::string> messagesUnderWine;
};

// Links where the patcher and the font folder go, or inside the font folder, pointing outside the game: the
// links go, and what they point to stays as it was.
TEST(GameFolder, LinksToOutsideTheGameLeaveWhatTheyPointToAlone) {
    const LinkCase cases[] = {
        {"Fonts and the patcher links",
         [](const GameFolder& folder, const fs::path& outside) {
             fs::create_directory_symlink(outside, folder.TexturePacks() / layout::kInstalledFontFolder);
             // Wine does not show a link to a file at all, and deletes what it points to.
             if (!Target().windows)
                 fs::create_symlink(outside / "tool.exe", folder.TexturePacks() / layout::kPatcherName);
         },
         // Wine shows the link to a folder as a reparse point but cannot remove it: nothing is copied.
         {kMessage2}},
        {"a link inside a Fonts folder",
         [](const GameFolder& folder, const fs::path& outside) {
             fs::create_directories(folder.TexturePacks() / layout::kInstalledFontFolder);
             fs::create_directory_symlink(outside, folder.TexturePacks() / layout::kInstalledFontFolder / "inner");
         },
         {}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder folder;
        const fs::path outside = folder.Scratch() / "outside";
        WriteTree(outside, {{"keep.txt", Data("keep", 30)},
                            {"nested/deep.bin", Data("deep", 40)},
                            {"fnt_small", Data("someone's font", 50)},
                            {"tool.exe", Data("someone's tool", 70)}});
        const FileTree outsideBefore = ReadTree(outside);
        c.link(folder, outside);
        const std::vector<std::string> messages = folder.Apply(0, 1, folder.OwnPath());
        EXPECT_TRUE(ReadTree(outside) == outsideBefore);
        if (Target().windows) {
            EXPECT_EQ(messages, c.messagesUnderWine);
            continue;
        }
        EXPECT_EQ(messages, std::vector<std::string>{});
        folder.ExpectInstalled(0, 1);
    }
}

}  // namespace
