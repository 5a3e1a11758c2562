// tests/patcher/process/crash_states_test.cpp: what a power cut or a kill can leave of a native pakmendi run, worked
// out from a record of its writes, flushes and names (write_recorder.cpp), and what a run after it makes of it.
//
// The model of a power cut, after any operation of the run:
// - everything before the last completed flush of a file (fsync) or of the whole file system (syncfs) is on
//   the disk;
// - of what follows, each 512-byte piece of each write lands or not, and the file's size is any size it had
//   since that flush (bytes it never got read as zeros);
// - the names (files created, renamed, linked, removed) are as after any step since the last flush of the
//   whole file system.
// Where a point has few such states all are tried; else a sample, and always the ones a kill at each earlier
// operation would leave.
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

namespace {

#define SKIP_UNLESS_NATIVE() \
    if (Target().windows) GTEST_SKIP() << "records the native program's system calls"

constexpr std::uint64_t kSector = 512;

// One line of the record (write_recorder.cpp).
struct Operation {
    char kind = 0;
    std::string path, to;
    std::uint64_t offset = 0, size = 0;
    Bytes bytes;
};

std::vector<Operation> ReadRecord(const std::string& logPath) {
    std::vector<Operation> operations;
    std::ifstream log(logPath, std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
        Operation op;
        op.kind = line.empty() ? 0 : line[0];
        std::istringstream words(line.size() > 2 ? line.substr(2) : "");
        switch (op.kind) {
            case 'W':
                words >> op.path >> op.offset >> op.size;
                op.bytes.resize(op.size);
                log.read(reinterpret_cast<char*>(op.bytes.data()), static_cast<std::streamsize>(op.size));
                break;
            case 'T':
                words >> op.path >> op.size;
                break;
            case 'M':
            case 'L':
                words >> op.path >> op.to;
                break;
            default:
                words >> op.path;
        }
        operations.push_back(op);
    }
    return operations;
}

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

class PowerCutModel {
public:
    // The files there before the run, all on the disk.
    explicit PowerCutModel(const Tree& before) {
        for (const auto& [path, bytes] : before) {
            names_[path] = static_cast<int>(files_.size());
            files_.push_back({bytes, bytes, {}, {{bytes.size(), -1}}});
        }
        namesSince_.push_back({names_, -1});
    }

    // Takes in one operation, the step-th of the run.
    void Apply(const Operation& op, int step) {
        switch (op.kind) {
            case 'W': {
                File& file = FileAt(op.path);
                Write(file.current, op.offset, op.bytes);
                for (std::uint64_t at = op.offset; at < op.offset + op.size;) {
                    const std::uint64_t end = std::min(op.offset + op.size, (at / kSector + 1) * kSector);
                    file.pending.push_back({at, Bytes(op.bytes.begin() + static_cast<std::ptrdiff_t>(at - op.offset),
                                                      op.bytes.begin() + static_cast<std::ptrdiff_t>(end - op.offset)),
                                            step});
                    at = end;
                }
                file.sizes.push_back({file.current.size(), step});
                break;
            }
            case 'T': {
                File& file = FileAt(op.path);
                file.current.resize(op.size);
                file.sizes.push_back({op.size, step});
                break;
            }
            case 'S': {
                File& file = FileAt(op.path);
                file.onDisk = file.current;
                file.pending.clear();
                file.sizes = {{file.current.size(), step}};
                break;
            }
            case 'F':
                for (File& file : files_) {
                    file.onDisk = file.current;
                    file.pending.clear();
                    file.sizes = {{file.current.size(), step}};
                }
                namesSince_ = {{names_, step}};
                break;
            case 'C':
                names_[op.path] = static_cast<int>(files_.size());
                files_.push_back({{}, {}, {}, {{0, step}}});
                namesSince_.push_back({names_, step});
                break;
            case 'M':
            case 'L':
                names_[op.to] = FileIndex(op.path);
                if (op.kind == 'M') names_.erase(op.path);
                namesSince_.push_back({names_, step});
                break;
            case 'U':
                names_.erase(op.path);
                namesSince_.push_back({names_, step});
                break;
            default:  // folders: the tests make theirs before the run
                break;
        }
    }

    // Every state a power cut could leave now, or a sample of them with every state a kill could leave.
    std::vector<Tree> States(std::mt19937& random) const {
        // One choice per dimension: the names, then for each file each pending piece and its size.
        std::vector<std::size_t> options = {namesSince_.size()};
        double total = static_cast<double>(namesSince_.size());
        for (const File& file : files_) {
            for (std::size_t i = 0; i < file.pending.size(); ++i) options.push_back(2);
            options.push_back(file.sizes.size());
            total *= std::pow(2.0, static_cast<double>(file.pending.size())) * static_cast<double>(file.sizes.size());
        }
        std::vector<Tree> states;
        std::vector<std::size_t> choice(options.size(), 0);
        constexpr double kAllUpTo = 256;
        if (total <= kAllUpTo) {
            for (;;) {
                states.push_back(StateOf(choice));
                std::size_t d = 0;
                while (d < choice.size() && ++choice[d] == options[d]) choice[d++] = 0;
                if (d == choice.size()) break;
            }
            return states;
        }
        for (int sample = 0; sample < 64; ++sample) {
            for (std::size_t d = 0; d < choice.size(); ++d) choice[d] = random() % options[d];
            states.push_back(StateOf(choice));
        }
        std::set<int> steps = {-1};
        for (const File& file : files_) {
            for (const Piece& piece : file.pending) steps.insert(piece.step);
            for (const auto& [size, step] : file.sizes) steps.insert(step);
        }
        for (const auto& [names, step] : namesSince_) steps.insert(step);
        for (int step : steps) states.push_back(KilledAfter(step));
        return states;
    }

private:
    struct Piece {
        std::uint64_t offset;
        Bytes bytes;
        int step;
    };
    struct File {
        Bytes current;  // as the program sees it
        Bytes onDisk;   // as of its last flush
        std::vector<Piece> pending;
        std::vector<std::pair<std::uint64_t, int>> sizes;  // each size since the flush, with its step
    };

    static void Write(Bytes& bytes, std::uint64_t offset, const Bytes& data) {
        if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size());
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    int FileIndex(const std::string& path) const {
        const auto found = names_.find(path);
        if (found == names_.end()) ADD_FAILURE() << "the record names a file the model does not know: " << path;
        return found == names_.end() ? 0 : found->second;
    }
    File& FileAt(const std::string& path) { return files_[static_cast<std::size_t>(FileIndex(path))]; }

    Tree Materialize(const std::map<std::string, int>& names, const std::function<bool(const Piece&)>& lands,
                     const std::function<std::uint64_t(const File&)>& sizeOf) const {
        Tree tree;
        for (const auto& [path, index] : names) {
            const File& file = files_[static_cast<std::size_t>(index)];
            Bytes bytes = file.onDisk;
            for (const Piece& piece : file.pending)
                if (lands(piece)) Write(bytes, piece.offset, piece.bytes);
            bytes.resize(sizeOf(file));
            tree[path] = bytes;
        }
        return tree;
    }

    Tree StateOf(const std::vector<std::size_t>& choice) const {
        std::map<const Piece*, bool> landed;
        std::map<const File*, std::uint64_t> size;
        std::size_t d = 1;
        for (const File& file : files_) {
            for (const Piece& piece : file.pending) landed[&piece] = choice[d++] == 1;
            size[&file] = file.sizes[choice[d++]].first;
        }
        return Materialize(namesSince_[choice[0]].first, [&](const Piece& piece) { return landed[&piece]; },
                           [&](const File& file) { return size[&file]; });
    }

    // As a kill right after the step-th operation leaves it, once written back whole.
    Tree KilledAfter(int step) const {
        std::size_t names = 0;
        while (names + 1 < namesSince_.size() && namesSince_[names + 1].second <= step) ++names;
        return Materialize(namesSince_[names].first, [&](const Piece& piece) { return piece.step <= step; },
                           [&](const File& file) {
                               std::uint64_t size = file.sizes.front().first;
                               for (const auto& [value, at] : file.sizes)
                                   if (at <= step) size = value;
                               return size;
                           });
    }

    std::vector<File> files_;
    std::map<std::string, int> names_;
    std::vector<std::pair<std::map<std::string, int>, int>> namesSince_;  // each with the step that made it
};

// Every distinct state that a power cut after any operation of the recorded run could leave.
std::vector<Tree> CrashStates(const Tree& before, const std::vector<Operation>& operations) {
    PowerCutModel model(before);
    std::mt19937 random(20261216);
    std::set<Tree> seen;
    std::vector<Tree> states;
    const auto keep = [&](std::vector<Tree> found) {
        for (Tree& tree : found)
            if (seen.insert(tree).second) states.push_back(std::move(tree));
    };
    keep(model.States(random));
    for (std::size_t step = 0; step < operations.size(); ++step) {
        model.Apply(operations[step], static_cast<int>(step));
        keep(model.States(random));
    }
    return states;
}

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
        const std::vector<Tree> states = CrashStates({{archive, original}}, ReadRecord(logDir / "log"));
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
        for (const Tree& state : CrashStates({{archive, original}}, ReadRecord(logDir / "log"))) {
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
    const std::vector<Tree> states = CrashStates({{out + "/taken", BytesOf("mine")}}, operations);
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
