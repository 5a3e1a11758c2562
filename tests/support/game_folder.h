// tests/support/game_folder.h: a game folder with the translation unpacked into it, built from nothing,
// and checks of what a use of the switcher must leave in it.
#pragma once

#include <memory>
#include <set>
#include <sstream>

#include "file_tree.h"
#include "patcher_run.h"
#include "payload_layout.h"
#include "switcher_messages.h"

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

    // In a new scratch folder under base (the system's temporary folder when empty), in a folder called
    // name, which may hold separators. With a switcher executable, that is installed as
    // Translation/langtoggle.exe; else a stand-in file is.
    explicit GameFolder(const std::string& base = "", const std::string& switcher = "",
                        const std::string& name = "Game Folder")
        : dir_(base), game_(dir_.Path() / name) {
        using namespace layout;
        ArchiveSpec spec;
        for (const std::string& entry : entryNames) spec.entries.push_back({entry, Data("old " + entry, 60)});
        archive_ = BuildArchive(spec, &map_);
        const fs::path translation = game_ / kTranslationFolder;
        WriteTree(game_, {{kGameTalkTable, Data("original talk table", 280)}});
        WriteTree(game_ / kTexturePacks, {{kGuiArchive, archive_}});
        WriteTree(translation, {{kSwitcherName, Data("the switcher", 64)},
                                {TalkTableFor(kMale), talkTables[kMale]},
                                {TalkTableFor(kFemale), talkTables[kFemale]}});
        WriteTree(game_ / kTexturePacks, gameTexturePacks);
        for (const Resolution r : {kRes800, kRes1024}) {
            const fs::path set = translation / TextureSetFor(r);
            WriteTree(set / kFontFolder, fonts[r]);
            WriteTree(set, extras[r]);
            fs::copy_file(Target().patcher, set / kPatcherName);
        }
        if (!switcher.empty())
            fs::copy_file(switcher, translation / kSwitcherName, fs::copy_options::overwrite_existing);
    }

    const fs::path& Game() const { return game_; }
    fs::path Translation() const { return game_ / layout::kTranslationFolder; }
    fs::path TalkTable() const { return game_ / layout::kGameTalkTable; }
    fs::path TexturePacks() const { return game_ / layout::kTexturePacks; }
    const Bytes& OriginalArchive() const { return archive_; }
    const ArchiveMap& Map() const { return map_; }
    std::string OwnPath(const std::string& name = layout::kSwitcherName) const {
        return Target().Show((game_ / layout::kTranslationFolder / name).string());
    }

    // Runs one use; returns the messages it showed, in order.
    std::vector<std::string> Apply(int gender, int resolution, const std::string& ownPath) const {
        return Lines(Run({std::to_string(gender), std::to_string(resolution), ownPath}), "MESSAGE ");
    }

    // Runs the probe (or, given a program, that program) with args from the scratch folder: its output.
    std::string Run(const std::vector<std::string>& args, const std::string& program = "") const {
        RunOptions options;
        options.workingDir = dir_.Path().string();
        std::vector<std::string> command = Target().Command(args);
        if (!program.empty()) command[Target().launcher.size()] = program;
        const RunResult result = RunProcess(command, options);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        return result.out;
    }

    // The lines of output that start with prefix, without it.
    static std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
        std::vector<std::string> found;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
        }
        return found;
    }

    const fs::path& Scratch() const { return dir_.Path(); }

    // The choice is installed whole: its talk table, its texture set less the patcher and the fonts, and the
    // fonts in the archive.
    void ExpectInstalled(int gender, int resolution) const {
        ExpectFile(game_ / layout::kGameTalkTable, talkTables[gender]);
        EXPECT_EQ(TexturePacksNow(), ExpectedTexturePacks(resolution));
        for (const auto& [name, bytes] : extras[resolution]) ExpectFile(game_ / layout::kTexturePacks / name, bytes);
        ExpectArchiveHolds(fonts[resolution], TotalSize(fonts[resolution]));
    }

    // A file of its own (no link) holding bytes.
    static void ExpectFile(const fs::path& path, const Bytes& bytes) {
        if (fs::is_symlink(path) || !fs::is_regular_file(path)) {
            ADD_FAILURE() << path << " is no file of its own";
            return;
        }
        EXPECT_TRUE(ReadFileBytes(path.string()) == bytes) << path;
    }

    // The archive's entries point at the given fonts' bytes; every other record is as it was.
    void ExpectArchiveHolds(const FileTree& fontsUsed, std::size_t appendedBytes) const {
        const Bytes now = ReadFileBytes((game_ / layout::kTexturePacks / layout::kGuiArchive).string());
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
        if (withArchive) names.insert(layout::kGuiArchive);
        for (const auto& [name, bytes] : gameTexturePacks) names.insert(name);
        for (const auto& [name, bytes] : extras[r]) {
            names.insert(name);
            if (name.find('/') != std::string::npos) names.insert(name.substr(0, name.find('/') + 1));
        }
        return names;
    }

    std::set<std::string> TexturePacksNow() const {
        std::set<std::string> names;
        for (const auto& [name, bytes] : ReadTree(game_ / layout::kTexturePacks)) names.insert(name);
        return names;
    }

private:
    TempDir dir_;
    fs::path game_;
    Bytes archive_;
    ArchiveMap map_;
};
