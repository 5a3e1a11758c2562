// tests/patcher/process/crash_states_test.cpp: what a power cut or a kill can leave of a native pakmendi run, worked
// out from a record of its writes, flushes and names (write_recorder.cpp), and what a run after it makes of it.
//
// The model of a power cut is written at the top of tests/support/power_cut.h, where it lives.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "patcher_run.h"
#include "power_cut.h"

namespace {

#define SKIP_UNLESS_NATIVE() \
    if (Target().windows) GTEST_SKIP() << "records the native program's system calls"

constexpr std::uint64_t kSector = 512;

// Runs the native patcher with the recorder (and faults, VARIABLE=VALUE words for fault_shim.cpp) loaded.
RunResult RecordedRun(const TempDir& dir, const std::string& logPath, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment) {
    std::string preload = std::string("LD_PRELOAD=") + WRITE_RECORDER;
    for (const std::string& word : environment)
        if (word.rfind("FAULT_SHIM_", 0) == 0) preload += std::string(" ") + FAULT_SHIM;
    std::vector<std::string> words = {preload, "WRITE_RECORDER_LOG=" + logPath};
    words.insert(words.end(), environment.begin(), environment.end());
    return PakmendiWithEnvironment(dir, args, words);
}

// Files by path, as one state of the disk.
using Tree = std::map<std::string, Bytes>;

void WriteRebased(const Tree& tree, const std::string& from, const std::string& to) {
    for (const auto& [path, bytes] : tree) {
        ASSERT_EQ(path.rfind(from, 0), 0u) << path;
        const std::string target = to + path.substr(from.size());
        fs::create_directories(fs::path(target).parent_path());
        ASSERT_TRUE(WriteFileBytes(target, bytes));
    }
}

// An archive whose location table starts at 4 modulo 8 when unaligned, so that one record (7) straddles the
// sector boundary at 512; the others lie inside one sector.
struct Layout {
    const char* what;
    std::size_t gapBetweenTables;
};
constexpr Layout kLayouts[] = {{"aligned location table", 0}, {"location table at 4 modulo 8", 4}};

// Twelve entries in dir/game.erf, four of them (7 among them) with a file in dir/fonts.
struct GroupScenario {
    std::vector<std::string> names;
    ArchiveSpec spec;
    ArchiveMap map;
    Bytes original;
    std::map<std::string, Bytes> files;
    Bytes patched;  // as a run leaves it

    GroupScenario(const TempDir& dir, std::size_t gapBetweenTables) {
        for (int i = 0; i < 12; ++i) names.push_back("e" + std::to_string(i));
        spec.entries = Entries(names);
        spec.gapBetweenTables = gapBetweenTables;
        original = BuildArchive(spec, &map);
        EXPECT_TRUE(WriteFileBytes(dir / "game.erf", original));
        for (std::size_t i : {1u, 4u, 7u, 8u}) files[names[i]] = Data("new " + names[i], 100 + 90 * i);
        WriteTree(dir / "fonts", files);
        patched = ExpectGroup(original, map, spec.entries, files, "").archive;
    }
};

struct Record {
    std::uint32_t offset, size;
    bool operator==(const Record& other) const { return offset == other.offset && size == other.size; }
};

Record RecordOf(const Bytes& archive, const ArchiveMap& map, std::size_t i) {
    return {LoadLe32(&archive[map.LocationRecordAt(i)]), LoadLe32(&archive[map.LocationRecordAt(i) + 4])};
}

// A group run and its undo after failed flushes: in no state does a record point past the end of the file,
// and with an aligned table each record is the old one or the new one.
TEST(PowerCut, GroupRunAndItsUndoNeverLeaveAnEntryOutsideTheFile) {
    SKIP_UNLESS_NATIVE();
    struct UndoCase {
        const char* what;
        const char* failing;  // FAULT_SHIM_FAIL_FLUSH: the data, the directory, the old block, the cut
    };
    const UndoCase cases[] = {
        {"a run that completes", ""},
        {"the directory's flush fails", "2"},
        {"the directory's and the old block's flushes fail", "2,3"},
        {"the directory's and the cut's flushes fail", "2,4"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, logDir;
        const GroupScenario scenario(dir, 0);
        const auto& [names, spec, map, original, files, patched] = scenario;
        ASSERT_EQ(map.LocationRecordAt(0) % 8, 0u);

        std::vector<std::string> faults;
        if (*c.failing) faults.push_back(std::string("FAULT_SHIM_FAIL_FLUSH=") + c.failing);
        const RunResult run = RecordedRun(dir, logDir / "log", {"/p", "game.erf", "fonts"}, faults);
        ASSERT_EQ(run.exitCode, *c.failing ? kFailure : 0) << run.out;

        const std::string archive = fs::canonical(dir / "game.erf").string();
        const std::vector<Tree> states =
            CrashStates(fs::canonical(dir.Path()).string(), {{archive, original}}, ReadRecord(logDir / "log"));
        for (const Tree& state : states) {
            const auto found = state.find(archive);
            ASSERT_NE(found, state.end());
            const Bytes& now = found->second;
            ASSERT_GE(now.size(), map.directoryEnd);
            for (std::size_t i = 0; i < names.size(); ++i) {
                const Record record = RecordOf(now, map, i);
                ASSERT_LE(std::uint64_t{record.offset} + record.size, now.size()) << "entry " << i;
                ASSERT_TRUE(record == RecordOf(original, map, i) || record == RecordOf(patched, map, i)) << "entry " << i;
            }
        }
        std::printf("[ states ] %zu\n", states.size());
    }
}

// Whatever a power cut leaves of a group run, the same run again gives every replaced entry its file's bytes
// and every other entry its old ones, a torn record too.
TEST(PowerCut, GroupRunAgainRepairsEveryState) {
    SKIP_UNLESS_NATIVE();
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        TempDir dir, logDir;
        const GroupScenario scenario(dir, layout.gapBetweenTables);
        const auto& [names, spec, map, original, files, patched] = scenario;
        const std::size_t seventh = map.LocationRecordAt(7);
        ASSERT_EQ(seventh < kSector && seventh + 8 > kSector, layout.gapBetweenTables != 0);
        ASSERT_EQ(RecordedRun(dir, logDir / "log", {"/p", "game.erf", "fonts"}, {}).exitCode, 0);

        const std::string archive = fs::canonical(dir / "game.erf").string();
        int torn = 0;
        for (const Tree& state :
             CrashStates(fs::canonical(dir.Path()).string(), {{archive, original}}, ReadRecord(logDir / "log"))) {
            const Bytes& now = state.at(archive);
            for (std::size_t i = 0; i < names.size(); ++i) {
                const Record record = RecordOf(now, map, i);
                torn += !(record == RecordOf(original, map, i)) && !(record == RecordOf(patched, map, i));
            }
            TempDir again;
            ASSERT_TRUE(WriteFileBytes(again / "game.erf", now));
            WriteTree(again / "fonts", files);
            const RunResult rerun = Pakmendi(again, {"/p", "game.erf", "fonts"});
            ASSERT_EQ(rerun.exitCode, 0) << rerun.out;
            const Bytes repaired = ReadFileBytes(again / "game.erf");
            for (std::size_t i = 0; i < names.size(); ++i) {
                const Record record = RecordOf(repaired, map, i);
                ASSERT_LE(std::uint64_t{record.offset} + record.size, repaired.size());
                const auto file = files.find(names[i]);
                const Bytes& want = file != files.end() ? file->second : spec.entries[i].data;
                EXPECT_TRUE(Bytes(repaired.begin() + record.offset, repaired.begin() + record.offset + record.size) ==
                            want)
                    << "entry " << i;
            }
        }
        if (layout.gapBetweenTables != 0) {
            EXPECT_GT(torn, 0) << "the straddling record was never torn";
        }
    }
}

// The names an extraction's scenario uses: two entries written out, one of them in several pieces, an empty
// one, and one whose file the player has already.
ArchiveSpec ExtractionArchive() {
    ArchiveSpec spec;
    spec.entries = {{"first", Data("first", 1500)}, {"taken", Data("taken", 10)}, {"second", Data("second", 600)},
                    {"empty", {}}};
    return spec;
}

// After a run, every entry's file holds its bytes, the player's own file is untouched, and nothing else is in
// the folder.
void ExpectExtracted(const TempDir& dir, const ArchiveSpec& spec) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir / "out")) found.insert(entry.path().filename().string());
    EXPECT_EQ(found, (std::set<std::string>{"first", "taken", "second", "empty"}));
    for (const ArchiveEntry& entry : spec.entries) {
        if (entry.name != "taken") {
            EXPECT_TRUE(ReadFileBytes(dir / ("out/" + entry.name)) == entry.data) << entry.name;
        }
    }
    EXPECT_TRUE(ReadFileBytes(dir / "out/taken") == BytesOf("mine"));
}

// The record of an extraction, in dir, of an archive of these entries into dir/out, where the player's file is.
std::vector<Operation> RecordedExtraction(const TempDir& dir, const std::string& logPath, const ArchiveSpec& spec) {
    EXPECT_TRUE(WriteFileBytes(dir / "game.erf", BuildArchive(spec)));
    WriteTree(dir / "out", {{"taken", BytesOf("mine")}});
    const RunResult run = RecordedRun(dir, logPath, {"/e", "game.erf", "out"}, {});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return ReadRecord(logPath);
}

TEST(PowerCut, ExtractionRunAgainLeavesNoFileWithWrongBytes) {
    SKIP_UNLESS_NATIVE();
    TempDir dir, logDir;
    const ArchiveSpec spec = ExtractionArchive();
    const std::vector<Operation> operations = RecordedExtraction(dir, logDir / "log", spec);
    const std::string out = fs::canonical(dir / "out").string();
    const std::vector<Tree> states = CrashStates(out, {{out + "/taken", BytesOf("mine")}}, operations);
    for (const Tree& state : states) {
        TempDir again;
        fs::create_directories(again / "out");
        WriteRebased(state, out, again / "out");
        const RunResult rerun = Pakmendi(again, {"/e", (dir / "game.erf"), "out"});
        ASSERT_EQ(rerun.exitCode, 0) << rerun.out;
        SCOPED_TRACE(rerun.out);
        ExpectExtracted(again, spec);
        if (HasFailure()) break;
    }
    std::printf("[ states ] %zu\n", states.size());
}

// A kill before each operation of an extraction: no file under an entry's name has wrong bytes, and the run
// after it extracts what is missing.
TEST(Kills, ExtractionKilledAtEveryOperationLeavesNoFileWithWrongBytes) {
    SKIP_UNLESS_NATIVE();
    TempDir dir, logDir;
    const ArchiveSpec spec = ExtractionArchive();
    const std::size_t operations = RecordedExtraction(dir, logDir / "log", spec).size();
    ASSERT_GT(operations, 0u);

    // Failed operations count too (a folder that is there already), so there are more points than lines.
    for (std::size_t at = 1; at < 10 * operations; ++at) {
        SCOPED_TRACE("killed before operation " + std::to_string(at));
        TempDir killed;
        WriteTree(killed / "out", {{"taken", BytesOf("mine")}});
        const RunResult run = RecordedRun(killed, logDir / "unused", {"/e", dir / "game.erf", "out"},
                                          {"WRITE_RECORDER_KILL_AT=" + std::to_string(at)});
        for (const ArchiveEntry& entry : spec.entries) {
            const std::string path = killed / ("out/" + entry.name);
            if (entry.name != "taken" && fs::exists(path)) {
                EXPECT_TRUE(ReadFileBytes(path) == entry.data) << entry.name;
            }
        }
        const RunResult again = Pakmendi(killed, {"/e", dir / "game.erf", "out"});
        EXPECT_EQ(again.exitCode, 0);
        ExpectExtracted(killed, spec);
        if (run.signal != SIGKILL) break;  // the run ended before this operation: every point is passed
    }
}

}  // namespace
