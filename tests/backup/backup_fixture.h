// tests/backup/backup_fixture.h: the backup program's drivers share this: a sample game folder with a Cyrillic name
// and a blank, the release as the setup program carries it, its path list, a player's own files, and the runs of
// the setup program, its uninstaller and the switcher's core (apply_probe) on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_tree.h"
#include "folder_snapshot.h"
#include "payload_layout.h"
#include "process.h"
#include "target.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

enum Status { kDone = 0, kNotTheGame = 2, kFailed = 3, kInUse = 4, kJournalRefused = 5 };
inline const std::string kTranslation = layout::kTranslationFolder;
inline const std::string kPacks = layout::kTexturePacks;
inline const std::string kBackup = kTranslation + "/" + layout::kSetupOwnNames[0];
inline const std::string kJournal = kBackup + "/journal.txt";
inline const std::string kStage = kTranslation + "/" + layout::kSetupOwnNames[2];
inline const char* const kUninstaller = layout::kSetupOwnNames[1];


inline Snapshot Without(Snapshot snapshot, const std::string& folder) {
    for (auto it = snapshot.begin(); it != snapshot.end();)
        it = it->first.rfind(folder + "/", 0) == 0 ? snapshot.erase(it) : std::next(it);
    return snapshot;
}

inline void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

struct Outcome {
    int status = -1;
    int signal = 0;
    std::string out;
};

// A game folder with a Cyrillic name and a blank, the release as the setup program carries it, and a folder
// outside the game that nothing may touch.
class BackupTest : public testing::Test {
protected:
    void SetUp() override {
        game_ = root_.Path() / "Игры" / "SAVRO II";
        release_ = root_.Path() / "release";
        outside_ = root_.Path() / "outside";
        paths_ = (root_.Path() / "paths.txt").string();
        ASSERT_EQ(RunProcess({MAKE_SAMPLE, "game", game_.string()}).exitCode, 0);
        ASSERT_EQ(RunProcess({MAKE_SAMPLE, "payload", release_.string()}).exitCode, 0);
        WriteTree(release_, {{layout::kSwitcherName, Data("the switcher", 300)}});
        for (const char* set : {layout::kTextureSet800, layout::kTextureSet1024})
            fs::copy_file(Target().patcher, release_ / set / layout::kPatcherName);
        WriteTree(outside_, {{"keep.txt", Data("outside the game", 50)}, {"fonts/fnt_default", Data("outside font", 40)}});
        WritePaths();
        CopyFolder(game_, root_.Path() / "clean");
    }

    // Every path the release can change, as the setup program lists them.
    void WritePaths() {
        std::set<std::string> paths = {layout::kGameTalkTable, kPacks + "\\" + layout::kGuiArchive,
                                       kPacks + "\\" + layout::kInstalledFontFolder, kPacks + "\\" + layout::kPatcherName,
                                       kTranslation + "\\" + kUninstaller};
        for (const char* set : {layout::kTextureSet800, layout::kTextureSet1024})
            for (const auto& entry : fs::recursive_directory_iterator(release_ / set)) {
                std::string relative = fs::relative(entry.path(), release_ / set).string();
                if (relative.rfind(layout::kFontFolder, 0) == 0 || relative == layout::kPatcherName) continue;
                for (char& c : relative)
                    if (c == '/') c = '\\';
                paths.insert(kPacks + "\\" + relative);
            }
        for (const auto& entry : fs::directory_iterator(release_))
            paths.insert(kTranslation + "\\" + entry.path().filename().string());
        std::ofstream out(paths_);
        for (const std::string& path : paths) out << path << "\n";
    }

    // VARIABLE=VALUE words for the program; the fault shim is loaded for its own.
    std::vector<std::string> Environment(const std::vector<std::string>& faults) const {
        if (faults.empty()) return {};
        std::vector<std::string> env = {"/usr/bin/env"};
        for (const std::string& word : faults)
            if (word.rfind("FAULT_SHIM_", 0) == 0) {
                env.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM);
                break;
            }
        env.insert(env.end(), faults.begin(), faults.end());
        return env;
    }

    Outcome Program(const std::string& verb, const std::vector<std::string>& faults = {},
                    const std::vector<std::string>& options = {}, const fs::path& game = {}) {
        std::vector<std::string> command = Environment(faults);
        std::vector<std::string> args = {verb, (game.empty() ? game_ : game).string(), paths_};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& word : Target().Command(args)) command.push_back(word);
        const RunResult result = RunProcess(command);
        return {result.exitCode, result.signal, result.out};
    }

    // What the setup program does: clears what a killed run left, stages the release with its uninstaller, and
    // installs it; when the install changes nothing, it clears the stage again. Faults go to the install.
    Outcome RunSetup(const std::vector<std::string>& faults = {}) {
        const Outcome recovered = Program("recover");
        if (recovered.status != kDone) return recovered;
        const bool madeTranslation = !fs::exists(game_ / kTranslation);
        const Outcome staged = StageRelease(madeTranslation);
        if (staged.status != kDone) return staged;
        Outcome installed = Program("install", faults, madeTranslation ? std::vector<std::string>{"--made-translation"}
                                                                        : std::vector<std::string>{});
        if (installed.status == kInUse || installed.status == kJournalRefused)
            Program("recover", {}, madeTranslation ? std::vector<std::string>{"--made-translation"}
                                                   : std::vector<std::string>{});
        return installed;
    }

    // The stage made by the backup program, filled as the setup program fills it.
    Outcome StageRelease(bool madeTranslation) {
        const Outcome staged = Program("stage", {}, madeTranslation ? std::vector<std::string>{"--made-translation"}
                                                                    : std::vector<std::string>{});
        if (staged.status == kDone) {
            fs::copy(release_, game_ / kStage, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            WriteTree(game_ / kStage, {{kUninstaller, Data("the uninstaller", 200)}});
        }
        return staged;
    }

    Outcome RunUninstall(const std::vector<std::string>& faults = {}) { return Program("restore", faults); }

    void Switch(Gender gender, Resolution resolution) {
        const RunResult run = RunProcess({Target().probe, std::to_string(gender), std::to_string(resolution),
                                          (game_ / kTranslation / layout::kSwitcherName).string()});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_EQ(run.out.find("MESSAGE"), std::string::npos) << "the switcher reported a failure\n" << run.out;
    }

    // The game as a player has it after a few weeks: installed, switched, installed again, switched.
    void InstallAndSwitch() {
        ASSERT_EQ(RunSetup().status, kDone);
        Switch(kFemale, kRes1024);
        ASSERT_EQ(RunSetup().status, kDone);
        Switch(kMale, kRes800);
    }

    void ExpectInstalled() {
        EXPECT_TRUE(fs::is_regular_file(game_ / kJournal));
        EXPECT_FALSE(fs::exists(game_ / kStage));
        for (const auto& entry : fs::directory_iterator(release_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_SAME(Snap(game_ / kTranslation / name), Snap(entry.path()));
        }
        EXPECT_TRUE(fs::is_regular_file(game_ / kTranslation / kUninstaller));
    }

    TempDir root_;
    fs::path game_, release_, outside_;
    std::string paths_;
};

// The player's own files where the translation goes: fonts and an ini file in TexturePacks, and a Translation
// folder with notes, a readme and an edited talk table of the release's name.
inline void PlayersOwnFiles(const fs::path& game) {
    WriteTree(game / kPacks, {{std::string(layout::kInstalledFontFolder) + "/мой шрифт.fnt", Data("the player's font", 70)},
                              {"gui_1024.ini", Data("the player's own gui_1024.ini", 45)}});
    WriteTree(game / kTranslation, {{"заметки.txt", Data("the player's notes", 30)},
                                    {"readme.txt", Data("an older readme", 25)},
                                    {layout::kTalkTableMale, Data("the player's edited talk table", 90)}});
}
