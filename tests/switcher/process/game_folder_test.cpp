// tests/switcher/process/game_folder_test.cpp: ApplyChoice on a real game folder with the system's own platform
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

// TexturePacks that cannot be made the current folder: "pakmendi.exe" would be whatever program lies where the
// switcher was started, and it would patch whatever archive lies there. No patcher runs, and the fonts message
// shows once.
TEST(GameFolder, WhenTexturePacksIsNoFolderNoPatcherRunsAnywhere) {
    GameFolder folder;
    fs::remove_all(folder.TexturePacks());
    WriteTree(folder.Game(), {{layout::kTexturePacks, Data("a file, not a folder", 20)}});
    // Beside the game, in the folder the switcher is started from: a patcher, an archive and a font for it.
    const fs::path start = folder.Scratch();
    fs::copy_file(Target().patcher, start / layout::kPatcherName);
    WriteTree(start, {{layout::kGuiArchive, folder.OriginalArchive()}, {"fonts/fnt_small", Data("not ours", 90)}});
    const FileTree startBefore = {{layout::kGuiArchive, folder.OriginalArchive()},
                                  {"fonts/fnt_small", Data("not ours", 90)}};

    EXPECT_EQ(folder.Apply(1, 0, folder.OwnPath()), std::vector<std::string>{kMessage2});
    for (const auto& [name, bytes] : startBefore) EXPECT_TRUE(ReadFileBytes((start / name).string()) == bytes) << name;
    EXPECT_TRUE(ReadFileBytes(folder.TalkTable().string()) == folder.talkTables[1]);
}

// Where a link stands where the switcher writes, pointing outside the game.
struct LinkAttack {
    const char* what;
    int resolution;  // the set that brings the path the link stands at
    void (*plant)(const GameFolder& folder, const fs::path& outside);
    // Wine shows a Unix link to a file as a plain file, and a dangling one not at all: such cases are proved
    // natively only.
    bool wineSeesIt;
    // Wine cannot remove a link to a folder: that copy is skipped and its message shown.
    std::vector<std::string> messagesUnderWine;
};

void Replace(const fs::path& path) { fs::remove_all(path); }
void FileLink(const fs::path& target, const fs::path& at) { Replace(at), fs::create_symlink(target, at); }
void FolderLink(const fs::path& target, const fs::path& at) { Replace(at), fs::create_directory_symlink(target, at); }
void HardLink(const fs::path& target, const fs::path& at) { Replace(at), fs::create_hard_link(target, at); }
fs::path Installed(const GameFolder& folder, const std::string& relative) { return folder.TexturePacks() / relative; }
fs::path Fonts(const GameFolder& folder, const std::string& name = "") {
    const fs::path fonts = folder.TexturePacks() / layout::kInstalledFontFolder;
    fs::create_directories(fonts);
    return name.empty() ? fonts : fonts / name;
}

// Natively every link is removed itself and the choice installed; under Wine what it can show is refused. What
// the links point to stays as it was, byte for byte, and so does everything else outside the game.
TEST(GameFolder, NothingIsWrittenThroughALinkWhereTheSwitcherWrites) {
    const LinkAttack cases[] = {
        {"dialog.tlk a link to a file", 0,
         [](const GameFolder& f, const fs::path& o) { FileLink(o / "talk.tlk", f.TalkTable()); }, false, {}},
        {"dialog.tlk a link to a folder", 0,
         [](const GameFolder& f, const fs::path& o) { FolderLink(o / "dir", f.TalkTable()); }, true, {kMessage1}},
        {"dialog.tlk a dangling link", 0,
         [](const GameFolder& f, const fs::path& o) { FileLink(o / "new.tlk", f.TalkTable()); }, false, {}},
        {"dialog.tlk a hard link", 0,
         [](const GameFolder& f, const fs::path& o) { HardLink(o / "talk.tlk", f.TalkTable()); }, true, {}},
        {"DIALOG.TLK a link, no dialog.tlk", 0,
         [](const GameFolder& f, const fs::path& o) {
             fs::remove(f.TalkTable());
             FileLink(o / "talk.tlk", f.Game() / "DIALOG.TLK");
         },
         false, {}},
        {"a file of the set a link to a file", 1,
         [](const GameFolder& f, const fs::path& o) { FileLink(o / "font.bin", Installed(f, "gui1024.ini")); }, false,
         {}},
        {"a file of the set a link to a folder", 1,
         [](const GameFolder& f, const fs::path& o) { FolderLink(o / "dir", Installed(f, "readme1024.txt")); }, true,
         {kMessage2}},
        {"a file of the set a hard link", 1,
         [](const GameFolder& f, const fs::path& o) { HardLink(o / "talk.tlk", Installed(f, "gui1024.ini")); }, true,
         {}},
        {"a folder of the set a link", 0,
         [](const GameFolder& f, const fs::path& o) { FolderLink(o / "dir", Installed(f, "sub")); }, true,
         {kMessage2}},
        {"a file deeper in the set a link", 0,
         [](const GameFolder& f, const fs::path& o) {
             fs::create_directories(Installed(f, "sub"));
             FileLink(o / "font.bin", Installed(f, "sub/extra800.dat"));
         },
         false, {}},
        {"a font in Fonts a link to a file", 1,
         [](const GameFolder& f, const fs::path& o) { FileLink(o / "font.bin", Fonts(f, "fnt_small")); }, false, {}},
        {"a font in Fonts a link to an empty folder", 1,
         [](const GameFolder& f, const fs::path& o) { FolderLink(o / "empty", Fonts(f, "fnt_large")); }, true,
         {kMessage2}},
        {"a fonts link beside a real Fonts", 1,
         [](const GameFolder& f, const fs::path& o) {
             WriteTree(Fonts(f), {{"stale.txt", Data("stale", 12)}});
             FolderLink(o / "dir", f.TexturePacks() / layout::kFontFolder);
         },
         true, {kMessage2}},
        {"Fonts a link to an empty folder", 1,
         [](const GameFolder& f, const fs::path& o) { FolderLink(o / "empty", Fonts(f)); }, true, {kMessage2}},
        {"pakmendi.exe a link to an empty folder", 1,
         [](const GameFolder& f, const fs::path& o) { FolderLink(o / "empty", Installed(f, layout::kPatcherName)); },
         true, {kMessage2}},
    };
    for (const LinkAttack& c : cases) {
        if (Target().windows && !c.wineSeesIt) continue;
        SCOPED_TRACE(c.what);
        GameFolder folder;
        const fs::path outside = folder.Scratch() / "outside";
        WriteTree(outside, {{"talk.tlk", Data("someone's talk table", 290)},
                            {"font.bin", Data("someone's font", 80)},
                            {"dir/keep.txt", Data("keep", 30)},
                            {"empty/", {}}});
        const FileTree outsideBefore = ReadTree(outside);
        c.plant(folder, outside);
        const std::vector<std::string> messages = folder.Apply(1, c.resolution, folder.OwnPath());
        EXPECT_TRUE(ReadTree(outside) == outsideBefore);
        if (Target().windows) {
            EXPECT_EQ(messages, c.messagesUnderWine);
            if (messages.empty()) folder.ExpectInstalled(1, c.resolution);
            if (messages == std::vector<std::string>{kMessage2}) GameFolder::ExpectFile(folder.TalkTable(), folder.talkTables[1]);
            continue;
        }
        EXPECT_EQ(messages, std::vector<std::string>{});
        folder.ExpectInstalled(1, c.resolution);
    }
}

// TexturePacks itself, and what is above it, belong to the player's set-up, links or not: the choice goes
// through such a link, which stays.
TEST(GameFolder, TexturePacksThatIsALinkStaysAndTheChoiceGoesThroughIt) {
    GameFolder folder;
    const fs::path store = folder.Scratch() / "texture store";
    fs::rename(folder.TexturePacks(), store);
    fs::create_directory_symlink(store, folder.TexturePacks());
    EXPECT_EQ(folder.Apply(0, 1, folder.OwnPath()), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(folder.TexturePacks()));
    folder.ExpectInstalled(0, 1);
}

}  // namespace
