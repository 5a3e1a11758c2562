// tests/patcher/unit/extract_test.cpp: extraction through a recording reporter, into a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"
#include "archive_builder.h"
#include "extract.h"
#include "le.h"
#include "recording_reporter.h"

namespace fs = std::filesystem;

namespace {

// Runs ExtractFiles on archives built in a scratch folder and compares both the recorded events
// and the files left on disk. An entry that cannot be written is skipped with its reason and the
// run still returns true, while an archive that cannot be loaded gives one failure, returns false
// and creates no output folder. Files that already exist, links and the archive itself must keep
// their contents. Each test prepares the TempDir first, then runs once with a fresh
// RecordingReporter.
TEST(ExtractFiles, WritesNewFilesAndTellsWhatStoodInTheWayOfEachOther) {
    TempDir dir;
    ArchiveSpec spec;
    // The order matters, because entries are picked by index below: 7 is "outside", 8 is "wraps",
    // 9 the 16-byte name. The entries named "" and "sub/x" yield no event at all, so 11 entries
    // give 9 events.
    for (const char* name : {"first", "", "sub/x", "exists", "folder", "dangling", "to_file", "outside", "wraps",
                             "fnt_exactly16chr", "empty"})
        spec.entries.push_back({name, BytesOf(std::string("data of ") + name)});
    spec.entries.back().data.clear();
    ArchiveMap map;
    Bytes archive = BuildArchive(spec, &map);
    // The 15 bytes of "data of outside" now start 3 bytes before the end of the archive and run 12
    // past it. The next entry starts beyond the end altogether.
    StoreLe32(&archive[map.LocationRecordAt(7)], static_cast<std::uint32_t>(archive.size() - 3));
    StoreLe32(&archive[map.LocationRecordAt(8)], 0xFFFFFFF0);
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", archive));
    fs::create_directories(dir / "out/folder");
    ASSERT_TRUE(WriteFileBytes(dir / "out/exists", BytesOf("mine")));
    ASSERT_TRUE(WriteFileBytes(dir / "elsewhere", BytesOf("theirs")));
    // Opening this link for writing would create its target, so the name must count as taken
    // although nothing is behind it.
    fs::create_symlink(dir / "nothing", dir / "out/dangling");
    fs::create_symlink(dir / "elsewhere", dir / "out/to_file");

    RecordingReporter reporter;
    // Skipped entries do not make the run a failure.
    EXPECT_TRUE(ExtractFiles(dir / "game.erf", dir / "out/", reporter));
    // The trailing slash is kept because the expected paths are made by appending the entry name
    // directly.
    const std::string out = dir / "out/";
    const std::vector<std::string> expected = {
        "done " + out + "first",
        "skip exists file " + out + "exists",
        "skip can't create file " + out + "folder",
        "skip can't create file " + out + "dangling",
        "skip exists file " + out + "to_file",
        "skip outside entry outside | " + dir / "game.erf",
        "skip outside entry wraps | " + dir / "game.erf",
        "done " + out + "fnt_exactly16chr",
        "done " + out + "empty",
    };
    EXPECT_EQ(reporter.events, expected);
    EXPECT_TRUE(ReadFileBytes(dir / "out/first") == spec.entries[0].data);
    EXPECT_TRUE(ReadFileBytes(dir / "out/fnt_exactly16chr") == spec.entries[9].data);
    EXPECT_TRUE(fs::is_regular_file(dir / "out/empty") && fs::file_size(dir / "out/empty") == 0);
    EXPECT_TRUE(ReadFileBytes(dir / "out/exists") == BytesOf("mine"));
    EXPECT_TRUE(ReadFileBytes(dir / "elsewhere") == BytesOf("theirs")) << "a link's target is never written";
    EXPECT_FALSE(fs::exists(dir / "nothing"));
    EXPECT_TRUE(fs::is_empty(dir / "out/folder"));
    // The range is judged before output, so not even a partial file remains.
    EXPECT_FALSE(fs::exists(dir / "out/outside"));
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == archive);
}

// What an interrupted run left under the names it writes entries by first is removed, whatever entry it held;
// every other name stays, and a run leaves none of its own.
TEST(ExtractFiles, RemovesWhatAnInterruptedRunLeftAndNothingElse) {
    TempDir dir;
    ArchiveSpec spec;
    spec.entries = {{"first", BytesOf("data of first")}, {"second", BytesOf("data of second")}};
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", BuildArchive(spec)));
    // The names that go are "~pakmendi-" and exactly eight lowercase hex digits. 0000002a stands
    // for entry 42, which this archive of two entries does not have.
    const struct {
        const char* name;
        bool removed;
    } left[] = {
        {"~pakmendi-00000000", true},   // the first entry's, half written
        {"~pakmendi-0000002a", true},   // of an archive with more entries
        {"~pakmendi-0000002A", false},  // not a name a run writes
        {"~pakmendi-0000002", false},
        {"~pakmendi-0000002aa", false},
        {"pakmendi-0000002a", false},
    };
    fs::create_directories(dir / "out/~pakmendi-00000005");
    for (const auto& file : left) ASSERT_TRUE(WriteFileBytes(dir / ("out/" + std::string(file.name)), BytesOf("old")));

    RecordingReporter reporter;
    EXPECT_TRUE(ExtractFiles(dir / "game.erf", dir / "out/", reporter));
    // Removing leftovers is not reported. The extra parentheses keep the macro from splitting its
    // arguments at the comma inside the braces.
    EXPECT_EQ(reporter.events, (std::vector<std::string>{"done " + dir / "out/first", "done " + dir / "out/second"}));
    EXPECT_TRUE(ReadFileBytes(dir / "out/first") == spec.entries[0].data);
    EXPECT_TRUE(ReadFileBytes(dir / "out/second") == spec.entries[1].data);
    for (const auto& file : left) EXPECT_EQ(fs::exists(dir / ("out/" + std::string(file.name))), !file.removed) << file.name;
    EXPECT_TRUE(fs::is_directory(dir / "out/~pakmendi-00000005")) << "a folder is not what a run leaves";
}

TEST(ExtractFiles, ArchiveThatCannotBeLoadedIsOneFailureAndCreatesNothing) {
    const struct {
        const char* what;
        std::size_t keep;  // bytes of the sample archive kept; 0: no archive
        const char* event;
    } cases[] = {
        {"missing", 0, "fail can't open archive "},
        {"cut inside the header", 20, "fail broken archive "},
        {"cut inside the directory", 100, "fail broken archive "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ArchiveSpec spec;
        spec.entries = {{"a", BytesOf("a")}, {"b", BytesOf("b")}, {"c", BytesOf("c")}};
        Bytes archive = BuildArchive(spec);
        // Three entries need at least 32 + 72 + 24 = 128 bytes when the tables follow the header,
        // so 100 keeps the header whole and cuts the directory.
        archive.resize(c.keep);
        if (c.keep != 0) {
            ASSERT_TRUE(WriteFileBytes(dir / "game.erf", archive));
        }
        RecordingReporter reporter;
        EXPECT_FALSE(ExtractFiles(dir / "game.erf", dir / "out/", reporter));
        // The run must stop here on a wrong count, since the next line indexes the first event.
        ASSERT_EQ(reporter.events.size(), 1u);
        // rfind with position 0 tests for a prefix, which leaves any detail after the path open.
        EXPECT_EQ(reporter.events[0].rfind(c.event + dir / "game.erf", 0), 0u) << reporter.events[0];
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

}  // namespace
