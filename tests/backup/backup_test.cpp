// tests/backup/backup_test.cpp: the native backup program as the setup program and its uninstaller run it, on
// sample game folders with a player's own files, through the real switcher's core (apply_probe) and patcher:
// round trips, a kill at every step and a failing call at every step followed by each possible next run, files
// held by a running game, damaged and hostile journals, links, and a folder that is not a game's.
//   backup_tests --program=gamebackup --probe=apply_probe --patcher=pakmendi
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <sstream>

#include "backup_fixture.h"
#include "sha256.h"

namespace {

constexpr std::size_t kLongestPath = 259;  // UTF-16 units Windows opens without "\\?\\"

TEST_F(BackupTest, InstallSwitchReinstallUninstallGiveTheGameBackByteForByte) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> arrange;
    } cases[] = {
        {"the sample game", [](const fs::path&) {}},
        {"a player's own files in TexturePacks and in Translation", PlayersOwnFiles},
        {"an empty Translation folder", [](const fs::path& game) { fs::create_directories(game / kTranslation); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game_);
        ASSERT_EQ(RunProcess({MAKE_SAMPLE, "game", game_.string()}).exitCode, 0);
        c.arrange(game_);
        const Snapshot before = Snap(game_);
        InstallAndSwitch();
        ExpectInstalled();
        if (before.count(kTranslation + "/заметки.txt")) {
            EXPECT_EQ(Snap(game_).at(kTranslation + "/заметки.txt"), before.at(kTranslation + "/заметки.txt"));
        }
        const Outcome removed = RunUninstall();
        EXPECT_EQ(removed.status, kDone) << removed.out;
        EXPECT_SAME(Snap(game_), before);
    }
}

// Every step natively; every Nth where each start of a program is slow.
int StepStride() {
#ifdef BACKUP_TEST_STEP_STRIDE
    return BACKUP_TEST_STEP_STRIDE;
#else
    return 1;
#endif
}

// How many calls that change a file the run makes when nothing goes wrong, from the same starting state.
int CountSteps(const std::function<Outcome(const std::vector<std::string>&)>& run, const fs::path& countFile) {
    const Outcome counted = run({"FAULT_SHIM_COUNT=" + countFile.string()});
    EXPECT_EQ(counted.status, 0) << counted.out;
    std::ifstream in(countFile);
    int steps = 0;
    in >> steps;
    return steps;
}

// The state a run leaves when it is killed at its Nth call that changes a file, for every N; each such state is
// then taken on by every run a player can make next (an uninstall only where an uninstaller is there), and
// the uninstall at the end gives the game back byte for byte.
class KilledRuns : public BackupTest {
protected:
    void KillAtEveryStep(const std::function<void()>& arrange,
                         const std::function<Outcome(const std::vector<std::string>&)>& killed) {
        const std::vector<std::pair<const char*, std::vector<const char*>>> nextRuns = {
            {"setup again, then uninstall", {"setup", "uninstall"}},
            {"uninstall, setup, uninstall", {"uninstall", "setup", "uninstall"}},
            {"uninstall twice", {"uninstall", "uninstall"}},
        };
        const fs::path startFolder = root_.Path() / "start", killedState = root_.Path() / "killed";
        PlayersOwnFiles(game_);
        // A folder of the player's in Translation links out of the game: nothing may reach through it.
        fs::create_directories(game_ / kTranslation);
        fs::create_directory_symlink(outside_, game_ / kTranslation / "мои шрифты");
        const Snapshot before = Snap(game_), outside = Snap(outside_);
        arrange();
        CopyFolder(game_, startFolder);
        const Snapshot start = Snap(game_);
        const int steps = CountSteps(killed, root_.Path() / "count");
        ASSERT_GT(steps, 10) << "is the fault shim loaded?";
        for (int step = 1; step <= steps; step += StepStride()) {
            CopyFolder(startFolder, game_);
            const Outcome run = killed({"FAULT_SHIM_KILL_AT=" + std::to_string(step)});
            ASSERT_EQ(run.signal, SIGKILL) << "step " << step;
            CopyFolder(game_, killedState);
            for (const auto& [what, runs] : nextRuns) {
                SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps) + ", then " + what);
                CopyFolder(killedState, game_);
                bool uninstalled = false;
                for (const char* next : runs) {
                    if (std::string(next) == "uninstall" && !fs::exists(game_ / kTranslation / kUninstaller)) continue;
                    const Outcome then = std::string(next) == "setup" ? RunSetup() : RunUninstall();
                    ASSERT_EQ(then.status, kDone) << next << "\n" << then.out;
                    uninstalled = std::string(next) == "uninstall";
                }
                // Without an uninstaller the player cannot remove anything: the game's own files are as the
                // killed run found them, or as before the first install.
                const Snapshot game = Without(Snap(game_), kTranslation);
                EXPECT_SAME(Snap(outside_), outside);
                if (uninstalled) {
                    EXPECT_SAME(Snap(game_), before);
                } else if (game != Without(start, kTranslation)) {
                    EXPECT_SAME(game, Without(before, kTranslation));
                }
            }
        }
        std::printf("[ killed ] at each of %d steps, then each next run\n", steps);
    }
};

TEST_F(KilledRuns, FirstInstall) {
    KillAtEveryStep([] {}, [&](const std::vector<std::string>& faults) { return RunSetup(faults); });
}

TEST_F(KilledRuns, ReinstallOverASwitchedGame) {
    KillAtEveryStep([&] { InstallAndSwitch(); }, [&](const std::vector<std::string>& faults) { return RunSetup(faults); });
}

TEST_F(KilledRuns, UninstallOfASwitchedGame) {
    KillAtEveryStep([&] { InstallAndSwitch(); }, [&](const std::vector<std::string>& faults) { return RunUninstall(faults); });
}

// One call that changes a file fails (a full disk, a file another program just took), at every step: an
// install undoes itself and says so, an uninstall stops with what it could not put back still saved; the next
// uninstall finishes it.
TEST_F(BackupTest, AFailingCallAtEveryStepIsUndoneOrFinishedByTheNextRun) {
    PlayersOwnFiles(game_);
    CopyFolder(game_, root_.Path() / "clean");
    const Snapshot before = Snap(game_);
    const fs::path start = root_.Path() / "start";
    const struct {
        const char* what;
        bool installFirst;
        bool failUninstall;
    } cases[] = {{"first install", false, false}, {"reinstall", true, false}, {"uninstall", true, true}};
    for (const auto& c : cases) {
        CopyFolder(root_.Path() / "clean", game_);
        if (c.installFirst) InstallAndSwitch();
        CopyFolder(game_, start);
        auto failing = [&](const std::vector<std::string>& faults) { return c.failUninstall ? RunUninstall(faults) : RunSetup(faults); };
        const int steps = CountSteps(failing, root_.Path() / "count");
        ASSERT_GT(steps, 10);
        int failed = 0;
        for (int step = 1; step <= steps; step += StepStride()) {
            SCOPED_TRACE(std::string(c.what) + ", failing step " + std::to_string(step) + " of " + std::to_string(steps));
            CopyFolder(start, game_);
            const Snapshot started = Snap(game_);
            const Outcome run = failing({"FAULT_SHIM_FAIL_AT=" + std::to_string(step)});
            if (run.status == kFailed) {
                ++failed;
                if (!c.failUninstall) {
                    EXPECT_NE(run.out.find("Всё, что сделала установка, отменено."), std::string::npos) << run.out;
                    EXPECT_SAME(Snap(game_), started);
                }
            } else {
                ASSERT_EQ(run.status, kDone) << run.out;
            }
            if (fs::exists(game_ / kJournal)) {
                const Outcome removed = RunUninstall();
                ASSERT_EQ(removed.status, kDone) << removed.out;
            } else if (run.status == kFailed && c.failUninstall) {
                // Past the journal's removal, a folder that could not go is named for the player to remove.
                EXPECT_NE(run.out.find("удалить самому"), std::string::npos) << run.out;
                std::error_code notEmpty;
                fs::remove(game_ / kBackup, notEmpty);
                fs::remove(game_ / kTranslation, notEmpty);
            }
            EXPECT_SAME(Snap(game_), before);
        }
        std::printf("[ failing ] %s: %d of %d steps made the run fail\n", c.what, failed, steps);
        EXPECT_GT(failed, 0);
    }
}

}  // namespace

namespace {

// Another program holding a file, as a running game holds its data: a shared lock lets others read it, an
// exclusive one shares nothing.
class HeldFile {
public:
    HeldFile(const fs::path& path, bool exclusive) : fd_(::open(path.c_str(), O_RDONLY)) {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(::flock(fd_, exclusive ? LOCK_EX : LOCK_SH), 0) << path;
    }
    ~HeldFile() { ::close(fd_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_;
};

TEST_F(BackupTest, AFileHeldByTheGameStopsTheRunBeforeAnythingChanges) {
    PlayersOwnFiles(game_);
    const Snapshot before = Snap(game_);
    const std::string archive = kPacks + "/" + layout::kGuiArchive;
    const struct {
        const char* what;
        bool installFirst;
        bool uninstall;
        std::string held;
        bool exclusive;
    } cases[] = {
        {"uninstall while the game reads its talk table", true, true, layout::kGameTalkTable, false},
        {"uninstall while the saved archive is held", true, true, kBackup + "/" + archive, true},
        {"first install while the archive is held sharing nothing", false, false, archive, true},
        {"reinstall while the switcher runs", true, false, kTranslation + "/" + layout::kSwitcherName, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopyFolder(root_.Path() / "clean", game_);
        PlayersOwnFiles(game_);
        if (c.installFirst) InstallAndSwitch();
        const Snapshot started = Snap(game_);
        {
            const HeldFile held(game_ / c.held, c.exclusive);
            const Outcome run = c.uninstall ? RunUninstall() : RunSetup();
            EXPECT_EQ(run.status, kInUse) << run.out;
            EXPECT_NE(run.out.find(fs::path(c.held).filename().string() + "» занят другой программой"), std::string::npos)
                << run.out;
            EXPECT_SAME(Snap(game_), started);
        }
        // The game closed, the player runs it again; later he removes the translation.
        if (!c.uninstall) {
            ASSERT_EQ(RunSetup().status, kDone);
        }
        const Outcome removed = RunUninstall();
        ASSERT_EQ(removed.status, kDone) << removed.out;
        EXPECT_SAME(Snap(game_), before);
    }
}

// The journal with its check line made anew for the changed text, as a hand that meant it would.
std::string Resealed(std::string text) {
    text.erase(text.rfind("check "));
    Sha256 sum;
    sum.Add(text);
    return text + "check " + sum.HexDigest() + "\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(BackupTest, ADamagedOrHostileJournalIsRefusedAndNothingChanges) {
    PlayersOwnFiles(game_);
    InstallAndSwitch();
    const fs::path journal = game_ / kJournal;
    const Bytes journalBytes = ReadFileBytes(journal.string());
    const std::string good(journalBytes.begin(), journalBytes.end());
    const std::string talkTable = "file saved ";
    const std::size_t tableLine = good.find("original file saved ");
    ASSERT_NE(tableLine, std::string::npos);
    const std::string hashAndPath = good.substr(tableLine + 20, good.find('\n', tableLine) - tableLine - 20);
    const std::string hash = hashAndPath.substr(0, 64);
    auto withPath = [&](const std::string& path) {
        return Resealed(Replaced(good, hashAndPath, hash + " " + path));
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"emptied", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut at a line", good.substr(0, good.find('\n', good.size() / 2) + 1)},
        {"a changed byte", Replaced(good, "saved", "saveD")},
        {"an entry count far past its entries", Resealed(Replaced(good, "count ", "count 2000000000 "))},
        {"a path out of the game", withPath("..\\outside\\keep.txt")},
        {"a path that climbs back", withPath("TexturePacks\\..\\..\\outside")},
        {"a drive", withPath("C:\\Windows\\win.ini")},
        {"a path from the root", withPath("\\Windows")},
        {"a stream", withPath("dialog.tlk:hidden")},
        {"a device", withPath("TexturePacks\\AUX.txt")},
        {"a path the release does not change", withPath("заметки.txt")},
        {"an unknown kind", Resealed(Replaced(good, "original file", "original pipe"))},
        {"an entry twice", Resealed(Replaced(good, "count ", good.substr(tableLine, good.find('\n', tableLine) + 1 - tableLine) + "count "))},
    };
    const Snapshot outside = Snap(outside_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(journal.string(), BytesOf(c.text)));
        const Snapshot started = Snap(game_);
        for (const bool uninstall : {true, false}) {
            const Outcome run = uninstall ? RunUninstall() : RunSetup();
            EXPECT_EQ(run.status, kJournalRefused) << run.out;
            EXPECT_NE(run.out.find("не принят"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Ничего не изменено"), std::string::npos) << run.out;
            EXPECT_SAME(Snap(game_), started);
            EXPECT_SAME(Snap(outside_), outside);
        }
    }
    ASSERT_TRUE(WriteFileBytes(journal.string(), BytesOf(good)));
    EXPECT_EQ(RunUninstall().status, kDone);
}

// A journal cut at a line and sealed again names fewer originals than the backup holds: those it names go back,
// and the copies it does not name stay where they are, never deleted.
TEST_F(BackupTest, AJournalThatForgetsOriginalsNeverDeletesTheirCopies) {
    PlayersOwnFiles(game_);
    const Snapshot before = Snap(game_);
    InstallAndSwitch();
    const fs::path journal = game_ / kJournal;
    const Bytes bytes = ReadFileBytes(journal.string());
    std::string text(bytes.begin(), bytes.end());
    const std::string archiveLine = "\\" + std::string(layout::kGuiArchive) + "\n";
    const std::size_t end = text.find(archiveLine, text.find("\noriginal ")) + archiveLine.size(),
                      start = text.rfind('\n', end - archiveLine.size()) + 1;
    text.erase(start, end - start);
    const std::size_t count = text.find("count ");
    text = Resealed(text.replace(count, text.find('\n', count) - count,
                                 "count " + std::to_string(std::stoi(text.substr(count + 6)) - 1)));
    ASSERT_TRUE(WriteFileBytes(journal.string(), BytesOf(text)));

    const Outcome run = RunUninstall();
    EXPECT_EQ(run.status, kFailed) << run.out;
    EXPECT_NE(run.out.find("остались файлы, которых нет в журнале"), std::string::npos) << run.out;
    const std::string archive = kPacks + "/" + layout::kGuiArchive;
    EXPECT_EQ(Snap(game_ / kBackup / archive), Snap(root_.Path() / "clean" / archive));
    EXPECT_EQ(Snap(game_).at(layout::kGameTalkTable), before.at(layout::kGameTalkTable));
}

TEST_F(BackupTest, AnUninstallOutsideAGameWithItsJournalChangesNothing) {
    const fs::path players = root_.Path() / "Мои документы";
    WriteTree(players, {{"письмо.txt", Data("a letter", 30)}, {"Translation/readme.txt", Data("readme", 20)}});
    const fs::path bare = root_.Path() / "another game";
    CopyFolder(root_.Path() / "clean", bare);
    // A game whose backup folder is a link to the player's folder, with a journal planted there.
    const fs::path linked = root_.Path() / "linked game";
    InstallAndSwitch();
    CopyFolder(game_, linked);
    fs::rename(linked / kBackup, players / "Backup");
    fs::create_directory_symlink(players / "Backup", linked / kBackup);
    for (const fs::path& folder : {players, bare, linked}) {
        SCOPED_TRACE(folder.string());
        const Snapshot started = Snap(folder), playersBefore = Snap(players);
        const Outcome run = Program("restore", {}, {}, folder);
        EXPECT_EQ(run.status, kNotTheGame) << run.out;
        EXPECT_NE(run.out.find("Ничего не изменено"), std::string::npos) << run.out;
        EXPECT_SAME(Snap(folder), started);
        EXPECT_SAME(Snap(players), playersBefore);
    }
}

// A player's links: one to a folder of his in Translation, the font folder as a link to fonts kept elsewhere,
// and a link named like a folder the release brings. Each goes itself where the translation replaces it, never
// what it points to, and nothing outside the game changes.
TEST_F(BackupTest, LinksGoThemselvesAndWhatTheyPointToStays) {
    fs::create_directories(game_ / kTranslation);
    fs::create_directory_symlink(outside_, game_ / kTranslation / "мои шрифты");
    fs::create_directory_symlink(outside_ / "fonts", game_ / kPacks / layout::kInstalledFontFolder);
    fs::create_directory_symlink(outside_, game_ / kTranslation / layout::kTextureSet800);
    const Snapshot before = Snap(game_), outside = Snap(outside_);
    InstallAndSwitch();
    EXPECT_SAME(Snap(outside_), outside);
    const Outcome removed = RunUninstall();
    EXPECT_EQ(removed.status, kDone) << removed.out;
    EXPECT_SAME(Snap(outside_), outside);
    // The switcher took the font folder's link away, and links are never copied: the uninstall says it cannot
    // make that one again. The one the release replaced in Translation was kept, and is back.
    Snapshot expected = before;
    expected.erase(kPacks + "/" + layout::kInstalledFontFolder);
    EXPECT_SAME(Snap(game_), expected);
    EXPECT_NE(removed.out.find("Ссылку"), std::string::npos) << removed.out;
}

}  // namespace

namespace {

// A link at a level above a path a run changes, planted after a switch (as a standard user could in a game
// folder that every user may write): every run refuses it, names it, and changes nothing in the game or where
// the link points.
TEST_F(BackupTest, ALinkAboveAChangedPathIsRefusedAndNothingChanges) {
    const struct {
        const char* what;
        std::string folder;  // made a link to a copy of itself outside the game
    } cases[] = {
        {"TexturePacks", kPacks},
        {"the backup's TexturePacks", kBackup + "/" + kPacks},
        {"the backup's Translation", kBackup + "/" + kTranslation},
    };
    PlayersOwnFiles(game_);
    InstallAndSwitch();
    const fs::path installed = root_.Path() / "installed";
    CopyFolder(game_, installed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopyFolder(installed, game_);
        const fs::path target = outside_ / "linked";
        CopyFolder(game_ / c.folder, target);
        fs::remove_all(game_ / c.folder);
        fs::create_directory_symlink(target, game_ / c.folder);
        const Snapshot started = Snap(game_), outside = Snap(outside_);
        for (const char* verb : {"restore", "recover", "install"}) {
            SCOPED_TRACE(verb);
            if (std::string(verb) == "install") CopyFolder(release_, game_ / kStage);
            const Snapshot before = Snap(game_);
            const Outcome run = Program(verb);
            EXPECT_NE(run.status, kDone) << run.out;
            EXPECT_NE(run.out.find("ссылка"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Ничего не изменено"), std::string::npos) << run.out;
            EXPECT_SAME(Snap(game_), before);
            EXPECT_SAME(Snap(outside_), outside);
            fs::remove_all(game_ / kStage);
        }
        EXPECT_SAME(Snap(game_), started);
        fs::remove(game_ / c.folder);
        fs::remove_all(target);
    }
}

// The stage the setup unpacks into is made new by the backup program, with Translation when the setup makes it:
// never one that stood before (another user could have opened it while it filled), never through a link, and a
// failure leaves nothing of its own.
TEST_F(BackupTest, TheStageIsMadeNewOrNotAtAll) {
    const struct {
        const char* what;
        std::function<void(const fs::path& game)> before;
        bool madeTranslation;
        int status;
        const char* said;
    } cases[] = {
        {"first install", [](const fs::path&) {}, true, kDone, ""},
        {"the player's Translation", [](const fs::path& game) { PlayersOwnFiles(game); }, false, kDone, ""},
        {"Translation appeared meanwhile", [](const fs::path& game) { fs::create_directory(game / kTranslation); },
         true, kFailed, "появилась"},
        {"no Translation", [](const fs::path&) {}, false, kFailed, "нет"},
        {"a stage stands", [](const fs::path& game) { WriteTree(game / kStage, {{"x", Data("planted", 10)}}); },
         false, kFailed, "уже есть"},
        {"the stage a link", [&](const fs::path& game) {
             fs::create_directory(game / kTranslation);
             fs::create_directory_symlink(outside_, game / kStage);
         }, false, kFailed, "ссылка"},
        {"Translation a link", [&](const fs::path& game) { fs::create_directory_symlink(outside_, game / kTranslation); },
         false, kFailed, "ссылка"},
        {"not a game", [](const fs::path& game) { fs::remove(game / layout::kGameTalkTable); }, true, kNotTheGame,
         "нет игры"},
    };
    const fs::path clean = root_.Path() / "clean";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopyFolder(clean, game_);
        c.before(game_);
        const Snapshot before = Snap(game_), outside = Snap(outside_);
        const Outcome run = Program("stage", {}, c.madeTranslation ? std::vector<std::string>{"--made-translation"}
                                                                   : std::vector<std::string>{});
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_SAME(Snap(outside_), outside);
        if (c.status != kDone) {
            EXPECT_SAME(Snap(game_), before);
            continue;
        }
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(game_ / kStage)));
        EXPECT_TRUE(fs::is_empty(game_ / kStage));
        Snapshot now = Without(Snap(game_), kStage);
        if (c.madeTranslation) now.erase(kTranslation + "/");
        EXPECT_SAME(now, before);
    }

    // A failing call at any step of a first stage leaves the game as it was, or the stage made whole.
    CopyFolder(clean, game_);
    const Snapshot before = Snap(game_);
    auto staging = [&](const std::vector<std::string>& faults) {
        return Program("stage", faults, {"--made-translation"});
    };
    const int steps = CountSteps(staging, root_.Path() / "count");
    fs::remove_all(game_ / kTranslation);
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("failing step " + std::to_string(step) + " of " + std::to_string(steps));
        const Outcome run = staging({"FAULT_SHIM_FAIL_AT=" + std::to_string(step)});
        if (run.status == kDone) {
            EXPECT_TRUE(fs::is_directory(game_ / kStage));
            fs::remove_all(game_ / kTranslation);
        } else {
            EXPECT_EQ(run.status, kFailed) << run.out;
        }
        EXPECT_SAME(Snap(game_), before);
    }
}

// What the player put at a path the game did not have, after the install, is his: the removal keeps it in the
// backup under a name that says so, names it, and takes away only what the translation made.
TEST_F(BackupTest, APlayersFileAtAPathTheTranslationMadeIsKept) {
    const Snapshot before = Snap(game_);
    InstallAndSwitch();
    const std::string font = kPacks + "/" + layout::kInstalledFontFolder + "/мой шрифт.fnt";
    const std::string note = kTranslation + "/" + layout::kTextureSet800 + "/заметка.txt";
    WriteTree(game_, {{font, Data("the player's later font", 60)}, {note, Data("the player's note", 20)}});
    const Snapshot added = Snap(game_);
    const Outcome removed = RunUninstall();
    ASSERT_EQ(removed.status, kDone) << removed.out;
    const fs::path kept = game_ / kBackup / "Файлы игрока";
    for (const std::string& path : {font, note}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(fs::exists(game_ / path));
        EXPECT_SAME(Snap(kept / path), (Snapshot{{"", added.at(path)}}));
        std::string named = path;
        std::replace(named.begin(), named.end(), '/', '\\');
        EXPECT_NE(removed.out.find(named), std::string::npos) << removed.out;
    }
    EXPECT_SAME(Without(Snap(game_), kTranslation), Without(before, kTranslation));
}

// Before anything is written the setup program asks whether each path an install writes fits what Windows
// opens (259 UTF-16 units). Counted in UTF-16 units, not bytes; what the game holds now in the saved paths
// counts too. A refused check writes nothing.
TEST_F(BackupTest, AGameFolderTooDeepForTheReleaseIsRefusedBeforeAnythingIsWritten) {
    const std::string releaseList = (root_.Path() / "release.txt").string();
    {
        std::ofstream out(releaseList);
        for (const auto& entry : fs::recursive_directory_iterator(release_)) {
            std::string relative = fs::relative(entry.path(), release_).string();
            std::replace(relative.begin(), relative.end(), '/', '\\');
            out << relative << "\n";
        }
        out << kUninstaller << "\n";
    }
    const std::size_t rootUnits = root_.Path().string().size();  // ASCII
    // The sample game in a folder of exactly `units` UTF-16 units, its names made of `letter` (one unit).
    int made = 0;
    const auto gameOf = [&](std::size_t units, const std::string& letter) {
        fs::path game = root_.Path() / ("g" + std::to_string(made++));
        std::size_t have = rootUnits + 1 + game.filename().string().size();
        while (have < units) {
            const std::size_t segment = std::min<std::size_t>(60, units - have - 1);
            std::string name = "b";
            for (std::size_t i = 1; i < segment; ++i) name += letter;
            game /= name;
            have += 1 + segment;
        }
        EXPECT_EQ(have, units);
        EXPECT_EQ(RunProcess({MAKE_SAMPLE, "game", game.string()}).exitCode, 0);
        return game;
    };
    const auto check = [&](const fs::path& game) { return Program("check", {}, {"--release", releaseList}, game); };
    const auto limitOf = [](const std::string& out) -> std::size_t {
        const std::string said = "можно не больше ";
        const std::size_t at = out.find(said);
        return at == std::string::npos ? 0 : std::stoul(out.substr(at + said.size()));
    };

    const fs::path deepest = gameOf(259, "a");
    const Snapshot untouched = Snap(deepest);
    const Outcome refused = check(deepest);
    EXPECT_EQ(refused.status, 6) << refused.out;
    EXPECT_SAME(Snap(deepest), untouched);
    const std::size_t limit = limitOf(refused.out);
    // The stage's deepest file at least: Translation\.setup-new\TexturePacks1024\fonts\fnt_dialog_bold1.
    ASSERT_GT(limit, rootUnits + 20);
    ASSERT_LE(limit, kLongestPath - 1 - std::string("Translation\\.setup-new\\TexturePacks1024\\fonts\\fnt_dialog_bold1").size());
    for (const std::string letter : {"a", "я"}) {  // one byte, two bytes: one unit each
        SCOPED_TRACE(letter);
        EXPECT_EQ(check(gameOf(limit, letter)).status, kDone);
        const fs::path over = gameOf(limit + 1, letter);
        const Outcome tooLong = check(over);
        EXPECT_EQ(tooLong.status, 6) << tooLong.out;
        EXPECT_EQ(limitOf(tooLong.out), limit) << tooLong.out;
    }

    // The player's font with a long name, saved and on removal moved aside in the backup: the limit shrinks
    // to what that path leaves.
    const fs::path game = gameOf(limit, "a");
    const std::string font = std::string(60, 'f') + ".fnt";
    WriteTree(game / kPacks / layout::kInstalledFontFolder, {{font, Data("the player's font", 30)}});
    const Outcome withFont = check(game);
    EXPECT_EQ(withFont.status, 6) << withFont.out;
    const std::string aside = "Translation\\Backup\\~replaced\\TexturePacks\\Fonts\\" + font;
    EXPECT_NE(withFont.out.find(aside), std::string::npos) << withFont.out;
    EXPECT_EQ(limitOf(withFont.out), kLongestPath - 1 - aside.size());
}

// A newer release whose list dropped a path, or named one more, installs over the older one; the removal puts
// back every path either list named.
TEST_F(BackupTest, ANewerReleaseWithAnotherListInstallsOverAnOlderOne) {
    PlayersOwnFiles(game_);
    const Snapshot before = Snap(game_);
    const Bytes listBytes = ReadFileBytes(paths_);
    const std::string full(listBytes.begin(), listBytes.end());
    const std::string dropped = kPacks + "\\" + layout::kPatcherName + "\n";
    ASSERT_NE(full.find(dropped), std::string::npos);
    const struct {
        const char* what;
        std::string second;
    } cases[] = {
        {"a path dropped", std::string(full).erase(full.find(dropped), dropped.size())},
        {"a path added", full + kPacks + "\\новое.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopyFolder(root_.Path() / "clean", game_);
        PlayersOwnFiles(game_);
        ASSERT_EQ(RunSetup().status, kDone);
        Switch(kFemale, kRes1024);
        WriteFileBytes(paths_, BytesOf(c.second));
        const Outcome newer = RunSetup();
        ASSERT_EQ(newer.status, kDone) << newer.out;
        Switch(kMale, kRes800);
        const Outcome removed = RunUninstall();
        EXPECT_EQ(removed.status, kDone) << removed.out;
        EXPECT_SAME(Snap(game_), before);
        WriteFileBytes(paths_, BytesOf(full));
    }
}

// The player's folder named in another letter case than the release's list comes back under his name.
TEST_F(BackupTest, NamesComeBackInTheirOwnLetterCase) {
    WriteTree(game_ / kPacks, {{"fonts/мой шрифт.fnt", Data("the player's font", 70)}});
    const Snapshot before = Snap(game_);
    InstallAndSwitch();
    const Outcome removed = RunUninstall();
    ASSERT_EQ(removed.status, kDone) << removed.out;
    EXPECT_SAME(Snap(game_), before);
}

}  // namespace

namespace {

// A link planted between a run's check and its use, at each of its steps (the fault shim swaps the folder for a
// link to a copy of it outside the game just before the Nth call that changes a file): nothing outside changes,
// and once the folder is put back the player's next runs give the game back byte for byte.
TEST_F(BackupTest, ALinkPlantedAtAnyStepIsNeverFollowed) {
    const struct {
        const char* what;
        bool installFirst;
        std::string folder;
    } cases[] = {
        {"first install, TexturePacks", false, kPacks},
        {"removal, TexturePacks", true, kPacks},
        {"removal, the backup's TexturePacks", true, kBackup + "/" + kPacks},
    };
    PlayersOwnFiles(game_);
    CopyFolder(game_, root_.Path() / "clean");
    const Snapshot before = Snap(game_);
    const fs::path start = root_.Path() / "start", target = outside_ / "planted";
    for (const auto& c : cases) {
        CopyFolder(root_.Path() / "clean", game_);
        if (c.installFirst) InstallAndSwitch();
        CopyFolder(game_, start);
        auto planted = [&](const std::vector<std::string>& faults) {
            return c.installFirst ? RunUninstall(faults) : RunSetup(faults);
        };
        const int steps = CountSteps(planted, root_.Path() / "count");
        ASSERT_GT(steps, 10);
        for (int step = 1; step <= steps; step += StepStride()) {
            SCOPED_TRACE(std::string(c.what) + ", a link planted before step " + std::to_string(step) + " of " +
                         std::to_string(steps));
            CopyFolder(start, game_);
            CopyFolder(game_ / c.folder, target);
            const Snapshot outside = Snap(outside_);
            const fs::path folder = game_ / c.folder, aside = folder.string() + ".aside";
            const Outcome run = planted({"FAULT_SHIM_PLANT_AT=" + std::to_string(step),
                                         "FAULT_SHIM_PLANT_FOLDER=" + folder.string(),
                                         "FAULT_SHIM_PLANT_TARGET=" + target.string()});
            EXPECT_SAME(Snap(outside_), outside);
            // The folder back in place (a folder gone by then could not be swapped: the shim stopped the run).
            if (fs::is_symlink(folder)) fs::remove(folder);
            if (fs::exists(aside)) fs::rename(aside, folder);
            fs::remove_all(target);
            // Past the folder's removal there is nothing to swap: the shim stopped the run as a kill would, and
            // KilledRuns takes such states on.
            if (run.signal == SIGABRT) continue;
            // An install the link stopped is made again; a removal is run again until it is done.
            if (!c.installFirst) {
                const Outcome installed = RunSetup();
                ASSERT_EQ(installed.status, kDone) << installed.out;
            }
            std::string said = run.out;
            for (int again = 0; again < 2 && fs::exists(game_ / kJournal); ++again) said += RunUninstall().out;
            // A link planted in the backup stays there, never followed: the removal names the folder for the
            // player to delete, as he then does (the link itself, not what it points to).
            if (said.find("удалить самому") != std::string::npos && !fs::exists(game_ / kJournal)) {
                fs::remove_all(game_ / kBackup);
                std::error_code notEmpty;
                fs::remove(game_ / kTranslation, notEmpty);
            }
            EXPECT_SAME(Snap(game_), before) << said;
        }
    }
}

}  // namespace

namespace {

// The player's VirtualStore copy of the game, where Windows put the writes of a program without the rights to
// the game folder: copies there of what is put back go (they would hide it), a link in it is refused like one
// in the game, and a player who has none needs none.
TEST_F(BackupTest, TheVirtualStoreCopyIsClearedNeverThroughALink) {
    const fs::path store = root_.Path() / "VirtualStore" / "SAVRO II";
    const std::string archive = kPacks + "/" + layout::kGuiArchive, ini = kPacks + "/gui_800.ini";
    const struct {
        const char* what;
        std::function<void()> arrange;
        bool refused;
    } cases[] = {
        {"no VirtualStore copy", [] {}, false},
        {"copies there of the archive and of an ini file the game did not have",
         [&] { WriteTree(store, {{archive, Data("a redirected archive", 90)}, {ini, Data("a redirected ini", 30)}}); },
         false},
        {"TexturePacks there a link out of it",
         [&] {
             fs::create_directories(store);
             fs::create_directory_symlink(outside_, store / kPacks);
         },
         true},
    };
    PlayersOwnFiles(game_);
    const Snapshot before = Snap(game_);
    CopyFolder(game_, root_.Path() / "clean");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopyFolder(root_.Path() / "clean", game_);
        fs::remove_all(store.parent_path());
        InstallAndSwitch();
        c.arrange();
        const Snapshot installed = Snap(game_), outside = Snap(outside_);
        const Outcome run = Program("restore", {}, {"--virtual-store", store.string()});
        EXPECT_SAME(Snap(outside_), outside);
        if (c.refused) {
            EXPECT_NE(run.status, kDone) << run.out;
            EXPECT_NE(run.out.find("ссылка"), std::string::npos) << run.out;
            EXPECT_SAME(Snap(game_), installed);
            continue;
        }
        EXPECT_EQ(run.status, kDone) << run.out;
        EXPECT_SAME(Snap(game_), before);
        EXPECT_FALSE(fs::exists(store / archive));
        EXPECT_FALSE(fs::exists(store / ini));
    }
}

}  // namespace
