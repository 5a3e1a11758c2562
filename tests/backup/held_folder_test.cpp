// tests/backup/held_folder_test.cpp: the backup's POSIX file layer below a held game folder: a link planted at
// each level of the game (and at the last name) crossed with each operation, a hard-linked file, and a link
// planted by the fault shim between the layer's checks and its calls. Nothing outside the game may change.
// Part of backup_tests; the planted links run tests/backup/game_files_probe.cpp under the fault shim.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "file_tree.h"
#include "folder_snapshot.h"
#include "game_files_posix.h"
#include "process.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {


// A game with every level the backup works in, and a folder outside it that the links point to.
class HeldGame : public testing::Test {
protected:
    // gtest runs this before each test, and the tests that loop call it again after removing the
    // whole tree, so that every round starts from the same files.
    void SetUp() override {
        game_ = root_.Path() / "game";
        outside_ = root_.Path() / "outside";
        WriteTree(game_, {{"dialog.tlk", Data("the game's talk table", 300)},
                          {"TexturePacks/gui.erf", Data("the game's gui", 200)},
                          {"TexturePacks/Fonts/fnt_default", Data("the game's font", 100)},
                          {"Translation/Backup/journal.txt", Data("a journal", 40)},
                          {"Translation/Backup/TexturePacks/gui.erf", Data("a saved gui", 200)},
                          {"Translation/Backup/TexturePacks/Fonts/fnt_default", Data("a saved font", 100)},
                          {"Translation/.setup-new/readme.txt", Data("a staged readme", 60)}});
        WriteTree(outside_, {{"keep.txt", Data("outside the game", 50)}});
    }

    // Moves the game's entry at relative outside and leaves a link to it in its place: everything the game
    // had there is reachable through the link, so a layer that followed it would change the outside.
    fs::path PlantLink(const std::string& relative) {
        // The name is fixed, so a tree takes one planted link; another needs the tree built anew.
        const fs::path target = outside_ / "twin";
        fs::rename(game_ / relative, target);
        fs::create_symlink(target, game_ / relative);
        return target;
    }

    std::string Game(const std::string& relative) const { return (game_ / relative).string(); }

    TempDir root_;
    fs::path game_, outside_;
};

struct LinkAt {
    const char* level;  // the game's entry made a link
    const char* below;  // a file below it, which exists through the link
};

// Translation/Backup stands here twice, once with a file directly in it and once with a file two
// folders further down, so that a link is also met well before the last folder of a path.
const LinkAt kLinks[] = {
    {"TexturePacks", "TexturePacks/gui.erf"},
    {"TexturePacks/Fonts", "TexturePacks/Fonts/fnt_default"},
    {"Translation/Backup", "Translation/Backup/journal.txt"},
    {"Translation/Backup", "Translation/Backup/TexturePacks/Fonts/fnt_default"},
    {"Translation/Backup/TexturePacks", "Translation/Backup/TexturePacks/gui.erf"},
    {"Translation/.setup-new", "Translation/.setup-new/readme.txt"},
};

// An operation on a path below a link, and whether it was refused as it must be.
struct Operation {
    const char* name;
    // Returns true when the layer refused. below is an existing file behind the link, free an
    // unused name directly under the link, and inGame a file reached through no link, so that a
    // call with two paths gets one good path and has only the other as a reason to fail.
    std::function<bool(PosixGameFiles& files, const std::string& below, const std::string& free,
                       const std::string& inGame)>
        refused;
};

const Operation kOperations[] = {
    {"KindOf", [](PosixGameFiles& f, const std::string& below, const std::string& free, const std::string&) {
         // Both come back as kLink, even the name that does not exist: the link is what gets
         // reported, not what lies or is absent behind it.
         return f.KindOf(below) == EntryKind::kLink && f.KindOf(free) == EntryKind::kLink;
     }},
    {"List", [](PosixGameFiles& f, const std::string& below, const std::string&, const std::string&) {
         // The parent may be the link itself, as for TexturePacks/gui.erf, or a plain folder
         // behind it, as for the font under a linked Translation/Backup; neither may be listed.
         return !f.List(fs::path(below).parent_path().string());
     }},
    {"ReadFile", [](PosixGameFiles& f, const std::string& below, const std::string&, const std::string&) {
         return !f.ReadFile(below, [](const unsigned char*, std::size_t) {}) && !f.ReadSmallFile(below, 1 << 20);
     }},
    {"CopyFileFrom", [](PosixGameFiles& f, const std::string& below, const std::string&, const std::string& inGame) {
         // The new name is free and stands beside a real game file, so the source alone gives a
         // reason to refuse.
         return !f.CopyFile(below, inGame + ".copy");
     }},
    {"CopyFileTo", [](PosixGameFiles& f, const std::string&, const std::string& free, const std::string& inGame) {
         return !f.CopyFile(inGame, free);
     }},
    {"MakeFolder", [](PosixGameFiles& f, const std::string&, const std::string& free, const std::string&) {
         return !f.MakeFolder(free);
     }},
    {"MoveFrom", [](PosixGameFiles& f, const std::string& below, const std::string&, const std::string& inGame) {
         return !f.Move(below, inGame + ".moved");
     }},
    {"MoveTo", [](PosixGameFiles& f, const std::string&, const std::string& free, const std::string& inGame) {
         return !f.Move(inGame, free);
     }},
    {"RemoveOne", [](PosixGameFiles& f, const std::string& below, const std::string&, const std::string&) {
         return !f.RemoveOne(below);
     }},
    {"ReplaceFile", [](PosixGameFiles& f, const std::string& below, const std::string& free, const std::string&) {
         return !f.ReplaceFile(below, "new bytes") && !f.ReplaceFile(free, "new bytes");
     }},
    {"AppendFile", [](PosixGameFiles& f, const std::string& below, const std::string& free, const std::string&) {
         return !f.AppendFile(below, "more bytes") && !f.AppendFile(free, "more bytes");
     }},
    {"TakeLock", [](PosixGameFiles& f, const std::string&, const std::string& free, const std::string&) {
         return !f.TakeLock(free);
     }},
};

// Six links with twelve operations make 72 rounds, each on a new tree and with a new layer object.
// A round passes when the operation reports a refusal and both snapshots are unchanged, so a call
// that fails after doing part of its work is caught too.
TEST_F(HeldGame, ALinkAtAnyLevelAboveAPathIsNeverEnteredByAnyOperation) {
    for (const LinkAt& link : kLinks) {
        for (const Operation& operation : kOperations) {
            SCOPED_TRACE(std::string(link.level) + " with " + link.below + ": " + operation.name);
            fs::remove_all(root_.Path());
            SetUp();
            const fs::path target = PlantLink(link.level);
            // Taken after the link is planted, because planting itself moves the entry outside; a
            // snapshot from before would differ whatever the layer did.
            const auto outside = Snap(outside_);
            const auto gameBefore = Snap(game_);
            PosixGameFiles files;
            ASSERT_TRUE(files.HoldRoot(game_.string()));
            const std::string free = Game(std::string(link.level) + "/new-name");
            EXPECT_TRUE(operation.refused(files, Game(link.below), free, Game("dialog.tlk")));
            // LinkAbove gives the full path of the link, not of the file asked about: for
            // TexturePacks/Fonts/fnt_default behind a linked TexturePacks/Fonts it gives the path
            // of TexturePacks/Fonts.
            EXPECT_EQ(files.LinkAbove(Game(link.below)), Game(link.level));
            // Gives no result to check; it runs here so that the snapshots after it cover it as
            // well.
            files.FlushFolder(fs::path(Game(link.below)).parent_path().string());
            EXPECT_SAME(Snap(outside_), outside);
            EXPECT_SAME(Snap(game_), gameBefore);
        }
    }
}

// The link is now the entry itself rather than a folder above it. Moving or removing a name acts
// on the link, so those succeed, while whatever would read or write what it points to has to fail.
TEST_F(HeldGame, ALinkAtTheLastNameIsMovedOrRemovedItselfAndNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(PosixGameFiles& files, const std::string& link)> check;
    };
    const Case cases[] = {
        {"KindOf and List", [&](PosixGameFiles& f, const std::string& link) {
             EXPECT_EQ(f.KindOf(link), EntryKind::kLink);
             EXPECT_EQ(f.LinkAbove(link), "");
             const auto entries = f.List(game_.string());
             ASSERT_TRUE(entries);
             for (const FolderEntry& entry : *entries)
                 if (entry.name == "dialog.tlk") {
                     EXPECT_EQ(entry.kind, EntryKind::kLink);
                 }
         }},
        {"reads", [&](PosixGameFiles& f, const std::string& link) {
             EXPECT_FALSE(f.ReadFile(link, [](const unsigned char*, std::size_t) {}));
             EXPECT_FALSE(f.ReadSmallFile(link, 1 << 20));
             EXPECT_FALSE(f.CopyFile(link, Game("copy.tlk")));
             EXPECT_FALSE(f.List(link));
         }},
        {"writes", [&](PosixGameFiles& f, const std::string& link) {
             EXPECT_FALSE(f.CopyFile(Game("TexturePacks/gui.erf"), link));
             EXPECT_FALSE(f.MakeFolder(link));
             EXPECT_FALSE(f.ReplaceFile(link, "new bytes"));
             EXPECT_FALSE(f.AppendFile(link, "more bytes"));
             EXPECT_FALSE(f.TakeLock(link));
             EXPECT_FALSE(f.Move(Game("TexturePacks/gui.erf"), link));
             // Still a link after six refused calls: none of them may have removed it or put a
             // plain file in its place.
             EXPECT_EQ(f.KindOf(link), EntryKind::kLink);
         }},
        {"Move", [&](PosixGameFiles& f, const std::string& link) {
             EXPECT_TRUE(f.Move(link, Game("Translation/Backup/dialog.tlk")));
             EXPECT_EQ(f.KindOf(link), EntryKind::kAbsent);
             // symlink_status looks at the entry without following it, so this holds only if the
             // link itself was moved and not the content it leads to.
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Game("Translation/Backup/dialog.tlk"))));
         }},
        {"RemoveOne", [&](PosixGameFiles& f, const std::string& link) {
             EXPECT_TRUE(f.RemoveOne(link));
             EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
         }},
    };
    // Five cases with both kinds of target make ten rounds, each on a new tree because Move and
    // RemoveOne use the link up.
    for (const bool toFolder : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (toFolder ? ", a link to a folder" : ", a link to a file"));
            fs::remove_all(root_.Path());
            SetUp();
            WriteTree(outside_, {{"talk.tlk", Data("outside talk table", 80)}});
            fs::remove(game_ / "dialog.tlk");
            fs::create_symlink(toFolder ? outside_ : outside_ / "talk.tlk", game_ / "dialog.tlk");
            const auto outside = Snap(outside_);
            PosixGameFiles files;
            ASSERT_TRUE(files.HoldRoot(game_.string()));
            c.check(files, Game("dialog.tlk"));
            EXPECT_SAME(Snap(outside_), outside);
        }
    }
}

TEST_F(HeldGame, APathInTheGameThatNoWalkTakesIsRefusedNotUsedAsNamed) {
    const auto outside = Snap(outside_);
    PosixGameFiles files;
    ASSERT_TRUE(files.HoldRoot(game_.string()));
    // Each path starts with the game's folder but climbs out of it. The first goes into
    // TexturePacks, up to the game, up to the temporary folder and down to outside/keep.txt, which
    // exists, so a layer that handed the path to the system as written would reach that file.
    for (const std::string& climbing : {Game("TexturePacks/../../outside/keep.txt"), Game("./../outside/keep.txt"),
                                       Game("TexturePacks//../../outside/keep.txt")}) {
        SCOPED_TRACE(climbing);
        EXPECT_NE(files.KindOf(climbing), EntryKind::kFile);
        EXPECT_FALSE(files.ReadSmallFile(climbing, 1 << 20));
        EXPECT_FALSE(files.AppendFile(climbing, "more bytes"));
        EXPECT_FALSE(files.ReplaceFile(climbing, "new bytes"));
        EXPECT_FALSE(files.RemoveOne(climbing));
    }
    EXPECT_SAME(Snap(outside_), outside);
}

TEST_F(HeldGame, AFileWhoseContentHasAnotherNameIsRefused) {
    WriteTree(outside_, {{"shared.tlk", Data("content shared with outside", 90)}});
    fs::remove(game_ / "dialog.tlk");
    // Both names now belong to the same content, so a write through the game's name would change
    // the outside file with no symbolic link involved.
    fs::create_hard_link(outside_ / "shared.tlk", game_ / "dialog.tlk");
    const auto outside = Snap(outside_);
    PosixGameFiles files;
    ASSERT_TRUE(files.HoldRoot(game_.string()));
    const std::string talk = Game("dialog.tlk");
    EXPECT_EQ(files.KindOf(talk), EntryKind::kFile);
    EXPECT_FALSE(files.ReadFile(talk, [](const unsigned char*, std::size_t) {}));
    EXPECT_FALSE(files.ReadSmallFile(talk, 1 << 20));
    EXPECT_FALSE(files.CopyFile(talk, Game("Translation/Backup/dialog.tlk")));
    EXPECT_FALSE(files.AppendFile(talk, "more bytes"));
    // Its name alone goes, and the content stays with the other.
    EXPECT_TRUE(files.RemoveOne(talk));
    EXPECT_SAME(Snap(outside_), outside);
}

TEST_F(HeldGame, CopyHandsOverEachPieceAsWrittenAndAppendMakesThenExtends) {
    WriteTree(game_, {{"big.bin", Data("a file of several reads", 200000)}});
    PosixGameFiles files;
    ASSERT_TRUE(files.HoldRoot(game_.string()));
    std::string seen;
    // The pieces are joined and compared with the copy on disk, and that copy with the source
    // data, so a lost, repeated or misordered piece shows.
    ASSERT_TRUE(files.CopyFile(Game("big.bin"), Game("Translation/Backup/big.bin"),
                               [&](const unsigned char* bytes, std::size_t size) {
                                   seen.append(reinterpret_cast<const char*>(bytes), size);
                               }));
    const Bytes copied = ReadFileBytes(Game("Translation/Backup/big.bin"));
    EXPECT_EQ(seen, std::string(copied.begin(), copied.end()));
    EXPECT_EQ(copied, Data("a file of several reads", 200000));
    // The first call makes the file and the second adds at its end, so "one " and "two" give "one
    // two".
    EXPECT_TRUE(files.AppendFile(Game("Translation/Backup/log.txt"), "one "));
    EXPECT_TRUE(files.AppendFile(Game("Translation/Backup/log.txt"), "two"));
    EXPECT_EQ(ReadFileBytes(Game("Translation/Backup/log.txt")), BytesOf("one two"));
}

TEST_F(HeldGame, ALockIsHeldUntilReleasedAndRefusedToASecondRun) {
    const std::string lock = Game("Translation/Backup/.lock");
    PosixGameFiles first, second;
    ASSERT_TRUE(first.HoldRoot(game_.string()));
    ASSERT_TRUE(second.HoldRoot(game_.string()));
    ASSERT_TRUE(first.TakeLock(lock));
    EXPECT_FALSE(second.TakeLock(lock));
    first.ReleaseLock();
    // Releasing leaves the lock file in place, so removing it is a separate step, and second then
    // takes the lock under a name that no longer exists.
    EXPECT_TRUE(first.RemoveOne(lock));
    EXPECT_TRUE(second.TakeLock(lock));
}

// The probe's one operation under the fault shim, with its settings; what it left in count.
RunResult UnderShim(const std::vector<std::string>& settings, const std::vector<std::string>& probeArgs) {
    // env sets LD_PRELOAD for the probe it starts, so the shim is not loaded into the test
    // process. The settings have the NAME=value form and must come before the probe's path, since
    // env takes the first other word as the command to run.
    std::vector<std::string> command = {"/usr/bin/env", std::string("LD_PRELOAD=") + FAULT_SHIM};
    command.insert(command.end(), settings.begin(), settings.end());
    command.push_back(GAME_FILES_PROBE);
    command.insert(command.end(), probeArgs.begin(), probeArgs.end());
    return RunProcess(command);
}

long CountIn(const std::string& file) {
    std::ifstream in(file);
    // Stays -1 when the file cannot be opened or is empty, so a run that left no count is not
    // mistaken for one with 0 calls.
    long calls = -1;
    in >> calls;
    return calls;
}

// A folder's entries are flushed with an fsync of the folder itself: the held folder, one below it, and none
// through a link.
TEST_F(HeldGame, FlushFolderFlushesTheFolderItsOwnDescriptor) {
    PlantLink("TexturePacks");
    const struct {
        const char* folder;
        long flushes;
    } cases[] = {{"", 1}, {"Translation/Backup", 1}, {"Translation/Backup/TexturePacks/Fonts", 1}, {"TexturePacks", 0},
                 {"TexturePacks/Fonts", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string count = root_ / "count.txt";
        const std::string folder = *c.folder ? Game(c.folder) : game_.string();
        // The probe reports success for flush whatever happened, so exit code 0 shows only that
        // the root was held and the operation ran; the count is the real check.
        ASSERT_EQ(UnderShim({"FAULT_SHIM_COUNT=" + count}, {game_.string(), "flush", folder}).exitCode, 0);
        EXPECT_EQ(CountIn(count), c.flushes);
    }
}

// The layer's calls under the fault shim, which swaps a folder of the game for a link to its twin outside just
// before each call that changes a file in turn: the layer works on in the folder it walked, wherever that now
// stands, and the twin outside never changes.
TEST_F(HeldGame, ALinkPlantedBeforeAnyOfAnOperationsCallsIsNeverWrittenThrough) {
    struct Case {
        const char* op;
        const char* path;
        const char* other;
        const char* swapped;  // the game's folder replaced by a link
    };
    const Case cases[] = {
        {"copy", "dialog.tlk", "Translation/Backup/dialog.tlk", "Translation/Backup"},
        {"copy", "dialog.tlk", "Translation/Backup/TexturePacks/dialog.tlk", "Translation"},
        {"replace", "Translation/Backup/journal.txt", "", "Translation/Backup"},
        {"append", "Translation/Backup/journal.txt", "", "Translation/Backup"},
        {"move", "TexturePacks/gui.erf", "Translation/Backup/TexturePacks/gui2.erf", "Translation/Backup"},
        {"move", "TexturePacks/gui.erf", "Translation/Backup/TexturePacks/gui2.erf", "TexturePacks"},
        {"mkdir", "Translation/Backup/TexturePacks/Fonts2", "", "Translation/Backup/TexturePacks"},
        {"remove", "Translation/Backup/TexturePacks/gui.erf", "", "Translation/Backup/TexturePacks"},
        {"remove", "Translation/Backup/TexturePacks/Fonts/fnt_default", "", "Translation"},
    };
    for (const Case& c : cases) {
        // Used first with the counting setting and then with the planting ones, so that both run
        // the very same operation. The second path is left off when it is empty.
        const auto run = [&](const std::vector<std::string>& faults) {
            std::vector<std::string> args = {game_.string(), c.op, Game(c.path)};
            if (*c.other) args.push_back(Game(c.other));
            return UnderShim(faults, args);
        };
        fs::remove_all(root_.Path());
        SetUp();
        const std::string countFile = root_ / "count.txt";
        // This run without a planted link must succeed, and it tells how many calls there are to
        // plant before. The count serves the later runs because each starts from the same tree.
        ASSERT_EQ(run({"FAULT_SHIM_COUNT=" + countFile}).exitCode, 0) << c.op << " " << c.path;
        const long calls = CountIn(countFile);
        // With 0 calls the loop would not run at all, and the case would pass without testing
        // anything.
        ASSERT_GT(calls, 0);
        for (long step = 1; step <= calls; ++step) {
            SCOPED_TRACE(std::string(c.op) + " " + c.path + ", " + c.swapped + " swapped before call " +
                         std::to_string(step) + " of " + std::to_string(calls));
            fs::remove_all(root_.Path());
            SetUp();
            const fs::path twin = outside_ / "twin";
            // Copied, not moved as in PlantLink, because the game's folder has to stay until the
            // shim swaps it during the run. The copy has the same names below it, so a call that
            // followed the link would find its file there and the change would show in the
            // snapshot.
            fs::copy(game_ / c.swapped, twin, fs::copy_options::recursive);
            const auto outside = Snap(outside_);
            const RunResult result = run({"FAULT_SHIM_PLANT_AT=" + std::to_string(step),
                                          "FAULT_SHIM_PLANT_FOLDER=" + Game(c.swapped),
                                          "FAULT_SHIM_PLANT_TARGET=" + twin.string()});
            // The exit code is left unchecked, as the operation may finish or fail once the folder
            // is swapped; it only must not die from a signal.
            EXPECT_EQ(result.signal, 0) << result.err;
            // Without this check a swap that never happened would look like a pass.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(game_ / c.swapped))) << "the link was not planted";
            EXPECT_SAME(Snap(outside_), outside);
        }
    }
}

}  // namespace
