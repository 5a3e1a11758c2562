// tests/switcher/game_folder_test.cpp: ApplyChoice on a real game folder with the system's own platform
// and the real patcher, through apply_probe (natively, or the Windows build under Wine).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "../../patcher/le.h"
#include "archive_builder.h"
#include "process.h"
#include "target.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kMessage1 = "Ошибка при замене файла \"Dialog.tlk\".|Переустановите русификатор.";
const std::string kMessage2 = "Ошибка при заменен шрифтов.|Переустановите русификатор.";
const std::string kRefusal =
    "Ошибка: программа должна лежать в папке \"Translation\" игры|под именем \"langtoggle.exe\". "
    "Переустановите русификатор.";

Bytes Data(const std::string& label, std::size_t size) {
    Bytes bytes = BytesOf(label);
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    return bytes;
}

using FileTree = std::map<std::string, Bytes>;  // path relative to a folder -> content

FileTree ReadTree(const fs::path& root) {
    FileTree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        tree[relative + (entry.is_directory() ? "/" : "")] = entry.is_directory() ? Bytes{} : ReadFileBytes(entry.path());
    }
    return tree;
}

void WriteTree(const fs::path& root, const FileTree& tree) {
    for (const auto& [relative, bytes] : tree) {
        fs::create_directories((root / relative).parent_path());
        ASSERT_TRUE(WriteFileBytes((root / relative).string(), bytes)) << relative;
    }
}

// A game folder with the translation unpacked into it, as a player has it before the first use.
class GameFolder {
public:
    const std::vector<std::string> entryNames = {"ui_frame", "fnt_small", "cursor", "fnt_large"};
    const Bytes talkTables[2] = {Data("male talk table", 300), Data("female talk table", 310)};
    // Each texture set: its fonts, and what else it brings to TexturePacks.
    const FileTree fonts[2] = {{{"fnt_small", Data("800 small", 100)}, {"fnt_large", Data("800 large", 140)}},
                               {{"fnt_small", Data("1024 small", 120)}, {"fnt_large", Data("1024 large", 170)}}};
    const FileTree extras[2] = {{{"readme800.txt", Data("800", 10)}, {"sub/extra800.dat", Data("e", 5)}},
                                {{"readme1024.txt", Data("1024", 11)}, {"gui1024.ini", Data("ini", 6)}}};
    const FileTree gameTexturePacks = {{"other.tex", Data("other", 50)}};

    GameFolder() : game_(dir_.Path() / "Game Folder") {
        ArchiveSpec spec;
        for (const std::string& name : entryNames) spec.entries.push_back({name, Data("old " + name, 60)});
        archive_ = BuildArchive(spec, &map_);
        WriteTree(game_, {{"dialog.tlk", Data("original talk table", 280)},
                          {"TexturePacks/qelt_tex_gui.erf", archive_},
                          {"Translation/langtoggle.exe", Data("the switcher", 64)},
                          {"Translation/dialog_russian_male.tlk", talkTables[0]},
                          {"Translation/dialog_russian_female.tlk", talkTables[1]}});
        WriteTree(game_ / "TexturePacks", gameTexturePacks);
        const char* sets[2] = {"Translation/TexturePacks800", "Translation/TexturePacks1024"};
        for (int r = 0; r < 2; ++r) {
            WriteTree(game_ / sets[r] / "fonts", fonts[r]);
            WriteTree(game_ / sets[r], extras[r]);
            fs::copy_file(Target().patcher, game_ / sets[r] / "pakmendi.exe");
        }
    }

    const fs::path& Game() const { return game_; }
    const Bytes& OriginalArchive() const { return archive_; }
    const ArchiveMap& Map() const { return map_; }
    std::string OwnPath(const std::string& name = "langtoggle.exe") const {
        return Target().Show((game_ / "Translation" / name).string());
    }

    // Runs one use; returns the messages it showed, in order.
    std::vector<std::string> Apply(int gender, int resolution, const std::string& ownPath) const {
        RunOptions options;
        options.workingDir = dir_.Path().string();
        const RunResult result = RunProcess(
            Target().Command({std::to_string(gender), std::to_string(resolution), ownPath}), options);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        std::vector<std::string> messages;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("MESSAGE ", 0) == 0) messages.push_back(line.substr(8));
        }
        return messages;
    }

    // The archive's entries point at the given fonts' bytes; every other record is as it was.
    void ExpectArchiveHolds(const FileTree& fontsUsed, std::size_t appendedBytes) const {
        const Bytes now = ReadFileBytes((game_ / "TexturePacks/qelt_tex_gui.erf").string());
        ASSERT_EQ(now.size(), archive_.size() + appendedBytes);
        for (std::size_t i = 0; i < entryNames.size(); ++i) {
            SCOPED_TRACE(entryNames[i]);
            const std::size_t record = map_.LocationRecordAt(i);
            const std::uint32_t offset = LoadLe32(&now[record]), size = LoadLe32(&now[record + 4]);
            const auto font = fontsUsed.find(entryNames[i]);
            if (font == fontsUsed.end()) {
                EXPECT_TRUE(std::equal(&now[record], &now[record + 8], &archive_[record]));
                continue;
            }
            ASSERT_LE(std::uint64_t{offset} + size, now.size());
            EXPECT_GE(offset, archive_.size());
            EXPECT_TRUE(Bytes(now.begin() + offset, now.begin() + offset + size) == font->second);
        }
    }

    // What TexturePacks holds after a use of texture set r: the game's files and the set's, less the patcher
    // and the fonts.
    std::set<std::string> ExpectedTexturePacks(int r, bool withArchive = true) const {
        std::set<std::string> names;
        if (withArchive) names.insert("qelt_tex_gui.erf");
        for (const auto& [name, bytes] : gameTexturePacks) names.insert(name);
        for (const auto& [name, bytes] : extras[r]) {
            names.insert(name);
            if (name.find('/') != std::string::npos) names.insert(name.substr(0, name.find('/') + 1));
        }
        return names;
    }

    std::set<std::string> TexturePacksNow() const {
        std::set<std::string> names;
        for (const auto& [name, bytes] : ReadTree(game_ / "TexturePacks")) names.insert(name);
        return names;
    }

private:
    TempDir dir_;
    fs::path game_;
    Bytes archive_;
    ArchiveMap map_;
};

std::size_t TotalSize(const FileTree& tree) {
    std::size_t total = 0;
    for (const auto& [name, bytes] : tree) total += bytes.size();
    return total;
}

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
