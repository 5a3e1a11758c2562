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
            EXPECT_TRUE(ReadFileBytes((folder.Game() / "dialog.tlk").string()) == folder.talkTables[gender]);
            EXPECT_EQ(folder.TexturePacksNow(), folder.ExpectedTexturePacks(resolution));
            for (const auto& [name, bytes] : folder.extras[resolution])
                EXPECT_TRUE(ReadFileBytes((folder.Game() / "TexturePacks" / name).string()) == bytes) << name;
            folder.ExpectArchiveHolds(folder.fonts[resolution], TotalSize(folder.fonts[resolution]));
        }
    }
}

TEST(GameFolder, FontsFolderAlreadyThereIsMergedThenRemovedWhole) {
    GameFolder folder;
    const FileTree stale = {{"ui_frame", Data("stale frame", 33)}, {"fnt_small", Data("stale small", 20)}};
    WriteTree(folder.Game() / "TexturePacks/Fonts", stale);
    EXPECT_EQ(folder.Apply(1, 0, folder.OwnPath()), std::vector<std::string>{});
    EXPECT_EQ(folder.TexturePacksNow(), folder.ExpectedTexturePacks(0));
    // The merged folder: the set's fonts over the stale ones of the same name, the others kept.
    FileTree merged = folder.fonts[0];
    merged["ui_frame"] = stale.at("ui_frame");
    folder.ExpectArchiveHolds(merged, TotalSize(merged));
}

TEST(GameFolder, MissingTalkTableShowsMessageOneAndTheRestStillHappens) {
    GameFolder folder;
    fs::remove(folder.Game() / "Translation/dialog_russian_male.tlk");
    const Bytes before = ReadFileBytes((folder.Game() / "dialog.tlk").string());
    EXPECT_EQ(folder.Apply(0, 1, folder.OwnPath()), std::vector<std::string>{kMessage1});
    EXPECT_TRUE(ReadFileBytes((folder.Game() / "dialog.tlk").string()) == before);
    EXPECT_EQ(folder.TexturePacksNow(), folder.ExpectedTexturePacks(1));
    folder.ExpectArchiveHolds(folder.fonts[1], TotalSize(folder.fonts[1]));
}

TEST(GameFolder, MissingArchiveShowsMessageTwo) {
    GameFolder folder;
    fs::remove(folder.Game() / "TexturePacks/qelt_tex_gui.erf");
    EXPECT_EQ(folder.Apply(1, 1, folder.OwnPath()), std::vector<std::string>{kMessage2});
    EXPECT_TRUE(ReadFileBytes((folder.Game() / "dialog.tlk").string()) == folder.talkTables[1]);
    EXPECT_EQ(folder.TexturePacksNow(), folder.ExpectedTexturePacks(1, false));
}

TEST(GameFolder, ApplyingAgainSwitchesAndAppendsAgain) {
    GameFolder folder;
    EXPECT_EQ(folder.Apply(1, 1, folder.OwnPath()), std::vector<std::string>{});
    EXPECT_EQ(folder.Apply(0, 0, folder.OwnPath()), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes((folder.Game() / "dialog.tlk").string()) == folder.talkTables[0]);
    std::set<std::string> both = folder.ExpectedTexturePacks(0);
    for (const std::string& name : folder.ExpectedTexturePacks(1)) both.insert(name);
    EXPECT_EQ(folder.TexturePacksNow(), both);
    folder.ExpectArchiveHolds(folder.fonts[0], TotalSize(folder.fonts[0]) + TotalSize(folder.fonts[1]));
}

TEST(GameFolder, SwitcherOutsideItsPlaceTouchesNothing) {
    GameFolder folder;
    fs::copy_file(folder.Game() / "Translation/langtoggle.exe", folder.Game() / "Translation/langtoggle (2).exe");
    const FileTree before = ReadTree(folder.Game());
    EXPECT_EQ(folder.Apply(1, 1, folder.OwnPath("langtoggle (2).exe")), std::vector<std::string>{kRefusal});
    EXPECT_TRUE(ReadTree(folder.Game()) == before);
}

}  // namespace
