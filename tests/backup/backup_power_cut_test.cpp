// tests/backup/backup_power_cut_test.cpp: what a power cut during a native gamebackup run can leave of the game
// folder (the model is written at the top of tests/support/power_cut.h), and whether the player's next runs keep
// the backup's promises on each such state: the game byte for byte as before the first install once he removes
// the translation, nothing of the backup left behind, his own font kept, nothing outside the game touched.
//   backup_power_cut_tests --program=gamebackup --probe=apply_probe --patcher=pakmendi
#include <algorithm>
#include <functional>
#include <random>

#include "backup_fixture.h"
#include "power_cut.h"

namespace {

// The promises a state's next runs can break, counted apart.
enum Promise { kRunsFinish, kOriginalsBack, kPlayersFont, kNoBackupLeft, kNoTranslationLeft, kOutsideUntouched, kPromises };
const char* const kPromiseNames[kPromises] = {
    "the next runs finish",
    "every original back",
    "the player's font kept",
    "nothing of the backup left",
    "nothing of the translation left once the removal says done",
    "nothing outside the game touched",
};

const std::string kPlayersFontPath = kPacks + "/" + layout::kInstalledFontFolder + "/мой шрифт.fnt";

// What the player does next on a state, and which promises it must keep.
enum class Next {
    kSetupThenUninstall,
    kUninstall,          // as often as it says to run it again, while an uninstaller is there
    kSwitchThenUninstall,
};

struct Scenario {
    const char* what;
    bool installFirst;  // the game installed and switched before the recorded run
    bool recordUninstall;  // else the setup's install
    std::vector<std::pair<const char*, Next>> nextRuns;
};

class BackupPowerCut : public BackupTest {
protected:
    // The states a power cut in each recorded run can leave, each taken on by every next run of the scenario.
    void EveryStateOf(const Scenario& scenario) {
        const Snapshot before = Snap(game_), outside = Snap(outside_);
        if (scenario.installFirst) InstallAndSwitch();
        std::vector<std::string> options;
        if (!scenario.recordUninstall) {
            ASSERT_EQ(Program("recover").status, kDone);
            if (!fs::exists(game_ / kTranslation)) options.push_back("--made-translation");
            ASSERT_EQ(StageRelease(!options.empty()).status, kDone);
        }

        // The model covers the game and the folder outside it, from their common folder.
        const std::string root = fs::canonical(root_.Path()).string();
        game_ = fs::canonical(game_);
        outside_ = fs::canonical(outside_);
        DiskState start = ReadDisk(game_.string());
        for (const auto& [path, entry] : ReadDisk(outside_.string())) start[path] = entry;
        for (fs::path folder = game_; folder.string() != root; folder = folder.parent_path())
            start[folder.string()] = {DiskEntry::kFolder, {}};
        start[outside_.string()] = {DiskEntry::kFolder, {}};

        const std::string log = (root_.Path() / "record").string();
        const Outcome recorded = Program(scenario.recordUninstall ? "restore" : "install",
                                         {std::string("LD_PRELOAD=") + WRITE_RECORDER, "WRITE_RECORDER_LOG=" + log},
                                         options);
        ASSERT_EQ(recorded.status, kDone) << recorded.out;
        const std::vector<Operation> operations = ReadRecord(log);
        ASSERT_GT(operations.size(), 10u) << "is the write recorder loaded?";

        PowerCutModel model(root, start);
        std::mt19937 random(20261218);
        std::set<std::uint64_t> seen;
        int tried = 0, broken = 0, shown = 0;
        int byPromise[kPromises] = {};
        const auto shorter = [&](std::string text) {
            for (std::size_t at; (at = text.find(root + "/")) != std::string::npos;) text.erase(at, root.size() + 1);
            return text;
        };
        for (int point = -1; point < static_cast<int>(operations.size()); ++point) {
            if (point >= 0) model.Apply(operations[static_cast<std::size_t>(point)], point);
            for (const PowerCutModel::State& state : model.States(random, kAllUpTo, kSamples)) {
                if (!seen.insert(HashOf(state.disk)).second) continue;
                ++tried;
                ClearChildLog();  // a failure shows the programs of the last state only, not thousands
                bool broke[kPromises] = {};
                std::string report;
                for (const auto& [then, next] : scenario.nextRuns) {
                    std::string said;
                    bool mine[kPromises] = {};
                    const Snapshot now = TakeOn(state.disk, next, !scenario.recordUninstall, before, outside, mine, said);
                    std::string differs = TreeDifferences(now, before);
                    if (Snap(outside_) != outside) differs += "  (outside the game)\n" + TreeDifferences(Snap(outside_), outside);
                    for (int p = 0; p < kPromises; ++p) broke[p] = broke[p] || mine[p];
                    if (std::find(std::begin(mine), std::end(mine), true) != std::end(mine))
                        report += std::string("  then ") + then + ":" + said + "\n" + differs;
                }
                const bool any = std::find(std::begin(broke), std::end(broke), true) != std::end(broke);
                if (!any) continue;
                ++broken;
                for (int p = 0; p < kPromises; ++p) byPromise[p] += broke[p];
                if (shown++ < kShownPerScenario) {
                    ADD_FAILURE() << scenario.what << ": a power cut after operation " << point + 1 << " of "
                                  << operations.size() << " ("
                                  << (point < 0 ? std::string("none yet")
                                                : shorter(operations[static_cast<std::size_t>(point)].Text()))
                                  << "), state " << state.what << "\n"
                                  << report;
                }
            }
        }
        std::string counts;
        for (int p = 0; p < kPromises; ++p)
            if (byPromise[p] > 0) counts += "\n  " + std::string(kPromiseNames[p]) + ": " + std::to_string(byPromise[p]);
        std::printf("[ power cut ] %s: %zu operations, %d states tried, %d broke a promise%s\n", scenario.what,
                    operations.size(), tried, broken, counts.c_str());
        for (const std::string& op : model.Unplaced()) ADD_FAILURE() << "the model could not place: " << shorter(op);
        EXPECT_EQ(broken, 0) << scenario.what << ": of " << tried << " states, " << broken
                             << " broke a promise (the first " << kShownPerScenario << " are shown above):" << counts;
    }

    // The player's own files, and a folder of his in Translation that is a link to the folder outside the game: a
    // run that followed it would change what must stay.
    void PlayersOwnFilesAndALinkOut() {
        PlayersOwnFiles(game_);
        fs::create_directory_symlink(outside_, game_ / kTranslation / "мои шрифты");
    }

private:
    // Few enough that the three cases take a few tens of seconds: each state costs a few starts of the program.
    static constexpr double kAllUpTo = 3;
    static constexpr int kSamples = 2;
    static constexpr int kShownPerScenario = 4;

    // Puts the state on the disk, makes the next runs on it, and returns the game as they leave it; what went
    // wrong is marked in broke and told in said.
    // After a cut in an install, a state without the uninstaller is one the player can only take on with the
    // setup: there the game's own files must be as before.
    Snapshot TakeOn(const DiskState& state, Next next, bool install, const Snapshot& before, const Snapshot& outside,
                    bool* broke, std::string& said) {
        fs::remove_all(game_);
        fs::remove_all(outside_);
        DiskState inside;
        for (const auto& [path, entry] : state) {
            if (path.rfind(game_.string(), 0) == 0 || path.rfind(outside_.string(), 0) == 0) inside[path] = entry;
            else if (entry.kind != DiskEntry::kFolder || !fs::exists(path)) {
                broke[kOutsideUntouched] = true;
                said += " left " + path + " outside the game;";
            }
        }
        WriteDisk(inside);
        const auto finished = [&](const char* run, const Outcome& outcome) {
            if (outcome.status == kDone) return true;
            broke[kRunsFinish] = true;
            said += std::string(" ") + run + " ended with " + std::to_string(outcome.status) +
                    (outcome.signal ? " (signal " + std::to_string(outcome.signal) + ")" : "") + ": " + outcome.out + ";";
            return false;
        };
        bool onlyTheGame = false;
        const auto uninstall = [&]() -> bool {
            // A cut that took the uninstaller while the backup stayed is finished by the setup, then removed.
            if (!fs::exists(game_ / kTranslation / kUninstaller) && fs::exists(game_ / kBackup) &&
                !finished("the setup", RunSetup()))
                return false;
            if (!fs::exists(game_ / kTranslation / kUninstaller)) {
                onlyTheGame = install;
                if (!install) said += " no uninstaller left to run;";
                return false;
            }
            Outcome removed = RunUninstall();
            if (removed.status == kFailed) removed = RunUninstall();  // it says to run it again
            return finished("the uninstall", removed);
        };
        bool removedSaidDone = false;
        switch (next) {
            case Next::kSetupThenUninstall:
                if (finished("the setup", RunSetup())) removedSaidDone = uninstall();
                break;
            case Next::kUninstall:
                removedSaidDone = uninstall();
                break;
            case Next::kSwitchThenUninstall:
                if (fs::exists(game_ / kTranslation / layout::kSwitcherName)) {
                    const RunResult run = RunProcess({Target().probe, std::to_string(kFemale), std::to_string(kRes1024),
                                                      (game_ / kTranslation / layout::kSwitcherName).string()});
                    if (run.exitCode != 0) said += " the switcher ended with " + std::to_string(run.exitCode) + ";";
                }
                removedSaidDone = uninstall();
                break;
        }
        const Snapshot game = Snap(game_);
        const Snapshot now = onlyTheGame ? Without(game, kTranslation) : game;
        const Snapshot expected = onlyTheGame ? Without(before, kTranslation) : before;
        for (const auto& [path, content] : expected) {
            const auto found = now.find(path);
            if (found != now.end() && found->second == content) continue;
            broke[path == kPlayersFontPath ? kPlayersFont : kOriginalsBack] = true;
        }
        for (const auto& [path, content] : now) {
            if (expected.count(path)) continue;
            if (path.rfind(kBackup + "/", 0) == 0 || path == kBackup + "/") broke[kNoBackupLeft] = true;
            else if (removedSaidDone || onlyTheGame) broke[kNoTranslationLeft] = true;
        }
        if (Snap(outside_) != outside) broke[kOutsideUntouched] = true;
        return game;
    }
};

TEST_F(BackupPowerCut, FirstInstall) {
    PlayersOwnFilesAndALinkOut();
    EveryStateOf({"a cut during a first install",
                  false,
                  false,
                  {{"setup again, then uninstall", Next::kSetupThenUninstall},
                   {"uninstall", Next::kUninstall},
                   {"the switcher, then uninstall", Next::kSwitchThenUninstall}}});
}

TEST_F(BackupPowerCut, UninstallOfASwitchedGame) {
    PlayersOwnFilesAndALinkOut();
    EveryStateOf({"a cut during the removal of a switched game", true, true, {{"uninstall again", Next::kUninstall}}});
}

TEST_F(BackupPowerCut, ReinstallOverASwitchedGame) {
    PlayersOwnFilesAndALinkOut();
    EveryStateOf({"a cut during a reinstall over a switched game",
                  true,
                  false,
                  {{"setup again, then uninstall", Next::kSetupThenUninstall},
                   {"the switcher, then uninstall", Next::kSwitchThenUninstall}}});
}

}  // namespace

namespace {

// The model itself, on records written by hand in /r: which names a cut can lose, and which it never splits.
TEST(PowerCutModel, NamesLandAsTheirFoldersAreFlushed) {
    const auto op = [](char kind, const std::string& path, const std::string& to = "") {
        Operation o;
        o.kind = kind;
        o.path = path;
        o.to = to;
        return o;
    };
    const DiskState before = {{"/r/a", {DiskEntry::kFolder, {}}},
                              {"/r/b", {DiskEntry::kFolder, {}}},
                              {"/r/a/f", {DiskEntry::kFile, {1, 2, 3}}}};
    const struct {
        const char* what;
        std::vector<Operation> record;
        std::function<bool(const DiskState&)> holds;  // in every state after the last operation
        bool someStateLacks;  // some state after the last operation has not got "/r/a/new"
    } cases[] = {
        {"a file made and its folder flushed", {op('C', "/r/a/new"), op('Y', "/r/a")},
         [](const DiskState& s) { return s.count("/r/a/new") == 1; }, false},
        {"a file made, its folder not flushed", {op('C', "/r/a/new")}, [](const DiskState&) { return true; }, true},
        {"a file made, another folder flushed", {op('C', "/r/a/new"), op('Y', "/r/b")},
         [](const DiskState&) { return true; }, true},
        {"a rename between folders lands whole", {op('M', "/r/a/f", "/r/b/f")},
         [](const DiskState& s) { return s.count("/r/a/f") + s.count("/r/b/f") == 1; }, true},
        {"flushing the target lands the rename out of the source", {op('M', "/r/a/f", "/r/b/f"), op('Y', "/r/b")},
         [](const DiskState& s) { return s.count("/r/a/f") == 0 && s.count("/r/b/f") == 1; }, true},
        {"a later change lands only after an earlier one of its folder",
         {op('C', "/r/a/new"), op('U', "/r/a/f")},
         [](const DiskState& s) { return s.count("/r/a/new") == 1 || s.count("/r/a/f") == 1; }, true},
        {"a whole sync lands everything", {op('C', "/r/a/new"), op('M', "/r/a/f", "/r/b/f"), op('F', "")},
         [](const DiskState& s) { return s.count("/r/a/new") == 1 && s.count("/r/b/f") == 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PowerCutModel model("/r", before);
        for (std::size_t i = 0; i < c.record.size(); ++i) model.Apply(c.record[i], static_cast<int>(i));
        EXPECT_TRUE(model.Unplaced().empty());
        std::mt19937 random(1);
        bool lacks = false;
        for (const PowerCutModel::State& state : model.States(random, 1e9, 0)) {
            EXPECT_TRUE(c.holds(state.disk)) << state.what;
            lacks = lacks || state.disk.count("/r/a/new") == 0;
        }
        EXPECT_EQ(lacks, c.someStateLacks);
    }
}

}  // namespace
