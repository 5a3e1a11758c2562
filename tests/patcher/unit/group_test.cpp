// tests/patcher/unit/group_test.cpp: group mode through a recording reporter, on archives in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "temp_dir.h"
#include "test_files.h"
#include "archive_builder.h"
#include "extract.h"
#include "group.h"
#include "le.h"
#include "os.h"
#include "recording_reporter.h"
#include "replacement_folder.h"

namespace fs = std::filesystem;

namespace {

// Tests group mode, which puts the files of a folder into an archive under the entries of the same
// names. Name lookup is checked on its own first, through NameIndex listings and
// FindFolderIgnoringCase. The tests after that build an archive, write it with a fonts folder into
// a TempDir, run GroupFiles or ExtractFiles with a RecordingReporter, and compare events and file
// bytes. A failed run must leave the archive byte-identical, and a repeated run must repair a
// directory block that mixes old and new parts.
ArchiveSpec Spec(const std::vector<std::string>& names) {
    ArchiveSpec spec;
    // The old data is 30 bytes plus the length of the name, so "fnt_a" starts with 35 and a
    // replacement can be made larger or smaller on purpose.
    for (const std::string& name : names) spec.entries.push_back({name, Data("old " + name, 30 + name.size())});
    // The gap and the tail belong to no entry, so comparing whole files also covers bytes that
    // nothing refers to.
    spec.gapBetweenTables = 5;
    spec.tail = Data("tail", 11);
    return spec;
}

// The lookup rule over a listing, as "none", "ask" (the file system decides) or "listed" and the names to try.
std::string Answer(const NameIndex& index, const std::string& name) {
    // Find fills this in for the listed answer; the other two answers return before it is read.
    NameIndex::Candidates candidates;
    switch (index.Find(name, candidates)) {
        case NameIndex::Answer::kNone:
            return "none";
        case NameIndex::Answer::kAskHost:
            return "ask";
        case NameIndex::Answer::kListed:
            break;
    }
    std::string listed = "listed";
    // The candidates are a run of adjacent names, so names equal but for case must lie side by
    // side in the index.
    for (std::size_t i = 0; i < candidates.count; ++i) listed += " " + candidates.first[i];
    return listed;
}

TEST(NameIndex, WhereNamesKeepTheirCaseEveryListedNameEqualIgnoringAsciiCaseIsACandidate) {
    // "Mixed2" and the name longer than 16 bytes are near misses: they begin like a name that is
    // looked up, but must not match it.
    const NameIndex index({"fnt_big", "fnt_exact", "FNT_EXACT", "mixed", "MIXED", "Mixed2",
                           "fnt_longer_than_16_bytes", "\xC4x", "sub", "fnt_exactly16chr"},
                          false);
    const std::pair<const char*, const char*> cases[] = {
        {"FNT_Big", "listed fnt_big"},
        {"fnt_exact", "listed FNT_EXACT fnt_exact"},  // in byte order; group mode tries the exact name first
        {"Mixed", "listed MIXED mixed"},
        {"missing", "none"},
        {"fnt_longer_than_", "none"},  // a name of 16 bytes is no prefix of a longer one
        {"FNT_EXACTLY16CHR", "listed fnt_exactly16chr"},
        {"\xE4x", "none"},  // only ASCII letters fold: other bytes depend on a code page
        {"\xC4X", "listed \xC4x"},
        {"SUB", "listed sub"},  // a folder too: opening it tells
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(Answer(index, name), expected) << name;
    EXPECT_EQ(Answer(NameIndex({}, false), "a"), "none");
}

// Windows finds names itself, folding letters of every script: the listing only spares it the names it
// surely cannot find.
TEST(NameIndex, WhereTheFileSystemFindsNamesItselfOnlyNamesItCannotFindAreRuledOut) {
    const NameIndex index({"fnt_big", "FNT_EX~1", "fnt_exactly16chr", "\xD0\xA8\xD1\x80\xD0\xB8\xD1\x84\xD1\x82"},
                          true);  // the last: five Cyrillic letters
    // No case here expects "listed". "other" has five letters like the Cyrillic name, which takes
    // ten bytes, so length counts letters and "others" with six is ruled out. "fnt_b1g" is as long
    // as "fnt_big", but both are plain ASCII and differ in one character, so they cannot meet.
    const std::pair<const char*, const char*> cases[] = {
        {"FNT_BIG", "ask"},
        {"fnt_exactly16chr", "ask"},
        {"fnt_exactly16chX", "none"},
        {"other", "ask"},    // as long as the Cyrillic name, which might fold to it
        {"others", "none"},
        {"fnt_ex~1", "ask"},  // a short name
        {"fnt_big.", "ask"},  // the system strips a dot at the end
        {"fnt big", "ask"},
        {"fnt:stream", "ask"},
        {"\xD8\xF0\xE8\xF4\xF2", "ask"},  // letters of the code page
        {"fnt_b1g", "none"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(Answer(index, name), expected) << name;
}

TEST(ReplacementFolder, FolderInOtherLetterCaseIsFoundComponentByComponent) {
    TempDir dir;
    fs::create_directories(dir / "Game/TexturePacks/Fonts");
    // This folder begins with the letters of "fonts", so a match by prefix instead of by whole
    // component would show.
    fs::create_directories(dir / "Game/TexturePacks/fonts_other");
    fs::create_directories(dir / "Game/texturepacks");  // an exact name wins over the first in byte order
    const std::string base = dir.Path().string();
    // No folder is spelled TEXTUREPACKS, so the first match in byte order is taken: TexturePacks,
    // since "T" sorts before "t".
    EXPECT_EQ(FindFolderIgnoringCase(base + "/game/TEXTUREPACKS/fonts/"), base + "/Game/TexturePacks/Fonts/");
    EXPECT_EQ(FindFolderIgnoringCase(base + "/game/texturepacks/"), base + "/Game/texturepacks/");
    // Once a component is not found, the rest of the path is kept as it was typed, while "GAME"
    // before it is still corrected.
    EXPECT_EQ(FindFolderIgnoringCase(base + "/GAME/missing/fonts/"), base + "/Game/missing/fonts/");
}

// The hook for preparation is a plain function pointer, so its lambdas can capture nothing and
// work only through their two parameters.
struct FailureCase {
    const char* what;
    // Prepares dir (archive at dir/game.erf, files in dir/fonts); may hold the archive open in held.
    void (*prepare)(const TempDir& dir, os::File& held);
    std::vector<std::string> events;  // {dir} stands for the scratch folder
};

TEST(GroupFiles, FailuresAreReportedOnceAndLeaveTheArchiveAsItWas) {
    // The last two cases rely on Linux: /proc/self/status reports size 0 but yields text when
    // read, and reading /proc/self/mem from its start fails. Both come after fnt_a is done, so
    // "done" is reported before the run is final, and the archive must still end up unchanged.
    const FailureCase cases[] = {
        {"archive missing",
         [](const TempDir& dir, os::File&) { fs::remove(dir / "game.erf"); },
         {"fail can't open archive {dir}/game.erf"}},
        {"archive is a folder",
         [](const TempDir& dir, os::File&) {
             fs::remove(dir / "game.erf");
             fs::create_directory(dir / "game.erf");
         },
         {"fail can't open archive {dir}/game.erf"}},
        {"archive cut inside its directory",
         [](const TempDir& dir, os::File&) { fs::resize_file(dir / "game.erf", 100); },
         {"fail broken archive {dir}/game.erf | directory runs past the end of the file"}},
        {"archive held by another update",
         [](const TempDir& dir, os::File& held) {
             // A failed assertion leaves only this lambda, not the test. Both flags are set here,
             // unlike for the plain reader in the lock test, which does not stop an update.
             ASSERT_EQ(os::OpenRegularFile(dir / "game.erf", true, true, held), Status::kOk);
         },
         {"fail in use archive {dir}/game.erf"}},
        {"a file grows while it is read",
         [](const TempDir& dir, os::File&) { fs::create_symlink("/proc/self/status", dir / "fonts/fnt_b"); },
         {"done {dir}/fonts/fnt_a", "fail changed file {dir}/fonts/fnt_b"}},
        {"a file cannot be read",
         [](const TempDir& dir, os::File&) { fs::create_symlink("/proc/self/mem", dir / "fonts/fnt_b"); },
         {"done {dir}/fonts/fnt_a", "fail can't read file {dir}/fonts/fnt_b"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes original = BuildArchive(Spec({"fnt_a", "fnt_b", "fnt_c"}));
        ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
        // fnt_b has no file unless a case links one. fnt_c has one but appears in no expected
        // event, as the run ends at the first failure.
        WriteTree(dir / "fonts", {{"fnt_a", Data("a", 200000)}, {"fnt_c", Data("c", 9)}});
        // Declared outside the prepare step so that an archive opened there stays open while
        // GroupFiles runs.
        os::File held;
        c.prepare(dir, held);
        const bool archiveIsFile = fs::is_regular_file(dir / "game.erf");
        // Read after the preparation, so an archive that was cut is compared with its cut form and
        // not with the original.
        const Bytes before = archiveIsFile ? ReadFileBytes(dir / "game.erf") : Bytes{};

        RecordingReporter reporter;
        EXPECT_FALSE(GroupFiles(dir / "game.erf", dir / "fonts/", reporter));
        std::vector<std::string> expected;
        for (std::string event : c.events) {
            // The 5 is the length of "{dir}". Each expected event must contain it once: without
            // it, replace would throw for a position past the end.
            event.replace(event.find("{dir}"), 5, dir.Path().string());
            expected.push_back(event);
        }
        EXPECT_EQ(reporter.events, expected);
        if (archiveIsFile) {
            EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == before);
        }
    }
}

struct BrokenCase {
    const char* what;
    // Changes the archive in memory before it is written; the map gives the positions that depend
    // on the layout.
    std::function<void(Bytes&, const ArchiveMap&)> spoil;
    const char* reason;
};

TEST(BrokenArchive, IsRefusedByBothModesAndLeftByteIdentical) {
    // The header words used are the entry count at 0x10, the name table offset at 0x18 and the
    // location table offset at 0x1C.
    const BrokenCase cases[] = {
        {"empty file", [](Bytes& b, const ArchiveMap&) { b.clear(); }, "shorter than its 32-byte header"},
        {"cut inside the header", [](Bytes& b, const ArchiveMap&) { b.resize(31); }, "shorter than its 32-byte header"},
        {"cut inside the directory", [](Bytes& b, const ArchiveMap& m) { b.resize(m.directoryEnd - 1); },
         "directory runs past the end of the file"},
        {"entry count wraps the block end in 32 bits",
         [](Bytes& b, const ArchiveMap&) { StoreLe32(&b[0x10], 0x20000000); },
         "directory runs past the end of the file"},
        {"entry count all ones", [](Bytes& b, const ArchiveMap&) { StoreLe32(&b[0x10], 0xFFFFFFFF); },
         "directory runs past the end of the file"},
        {"name table past the location table",
         [](Bytes& b, const ArchiveMap& m) { StoreLe32(&b[0x18], static_cast<std::uint32_t>(m.directoryEnd - 8)); },
         "name table lies outside the directory"},
        {"location table in the header, where a write would change it",
         [](Bytes& b, const ArchiveMap&) {
             StoreLe32(&b[0x10], 1);
             StoreLe32(&b[0x18], 0);
             // The single location record would cover bytes 16 to 23, and the entry count is at
             // byte 16, so storing a location would overwrite it.
             StoreLe32(&b[0x1C], 16);
         },
         "a table overlaps the header"},
        {"empty archive whose block ends inside the header",
         [](Bytes& b, const ArchiveMap&) {
             StoreLe32(&b[0x10], 0);
             StoreLe32(&b[0x18], 16);
             StoreLe32(&b[0x1C], 16);
         },
         "a table overlaps the header"},
        {"location table inside the name table",
         [](Bytes& b, const ArchiveMap& m) {
             // Three name records take 72 bytes, so this offset lies in the middle of the last
             // one.
             StoreLe32(&b[0x1C], static_cast<std::uint32_t>(m.nameTableOffset + 3 * 24 - 12));
         },
         "the tables overlap"},
    };
    for (const BrokenCase& c : cases) {
        for (bool group : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (group ? ", group mode" : ", extraction"));
            TempDir dir;
            ArchiveSpec spec;
            for (const char* name : {"fnt_a", "fnt_b", "fnt_c"}) spec.entries.push_back({name, Data(name, 40)});
            ArchiveMap map;
            Bytes archive = BuildArchive(spec, &map);
            c.spoil(archive, map);
            ASSERT_TRUE(WriteFileBytes(dir / "game.erf", archive));
            // Files matching two entries are present, so group mode would have something to write
            // if it got past the check.
            WriteTree(dir / "fonts", {{"fnt_a", Data("a", 10)}, {"fnt_b", Data("b", 10)}});

            RecordingReporter reporter;
            EXPECT_FALSE(group ? GroupFiles(dir / "game.erf", dir / "fonts/", reporter)
                               : ExtractFiles(dir / "game.erf", dir / "out/", reporter));
            // The / binds before the +, so the separator before the reason is simply part of the
            // file name literal.
            EXPECT_EQ(reporter.events, std::vector<std::string>{"fail broken archive " + dir / "game.erf | " + c.reason});
            EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == archive);
            EXPECT_FALSE(fs::exists(dir / "out"));
        }
    }
}

TEST(GroupFiles, TheLockLastsForTheSessionOnly) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", BuildArchive(Spec({"fnt"}))));
    WriteTree(dir / "fonts", {{"fnt", Data("new", 5)}});
    // The second run succeeds only if the first has released the archive, and it also works on an
    // archive that is already patched.
    for (int run = 0; run < 2; ++run) {
        RecordingReporter reporter;
        EXPECT_TRUE(GroupFiles(dir / "game.erf", dir / "fonts/", reporter)) << "run " << run;
        EXPECT_EQ(reporter.events, std::vector<std::string>{"done " + dir / "fonts/fnt"});
    }
    // A reader does not hold the archive against an update.
    os::File reader;
    ASSERT_EQ(os::OpenRegularFile(dir / "game.erf", false, false, reader), Status::kOk);
    RecordingReporter reporter;
    EXPECT_TRUE(GroupFiles(dir / "game.erf", dir / "fonts/", reporter));
}

// A power cut during the one write of the directory block may leave it torn: some sectors or pages new, the
// rest old. Only the replaced entries' records differ between the two, so running the same patch again
// rewrites exactly those and gives a sound archive.
TEST(GroupFiles, TornDirectoryBlockIsRepairedByTheSamePatchAgain) {
    std::vector<std::string> names;
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 400; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "e%03d", i);
        names.push_back(name);
        // This picks 133 of the 400 entries. Old data is 34 bytes long, and 20 + i is 34 only for
        // i = 14, which is not picked, so the size changes in every replaced record.
        if (i % 3 == 1) files[name] = Data(name, 20 + i);
    }
    ArchiveSpec spec = Spec(names);
    // The name table takes 400 * 24 = 9600 bytes, so the location table starts at 37 + 9600 + 2 =
    // 9639 and the directory ends at 9639 + 3200 = 12839.
    spec.tablesAt = 37;  // location table at an odd offset: a sector boundary splits its records
    spec.gapBetweenTables = 2;
    ArchiveMap map;
    const Bytes original = BuildArchive(spec, &map);
    ASSERT_EQ(map.locationTableOffset % 2, 1u);
    ASSERT_GT(map.directoryEnd, 8192u + 512u);

    TempDir dir;
    WriteTree(dir / "fonts", files);
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
    RecordingReporter first;
    ASSERT_TRUE(GroupFiles(dir / "game.erf", dir / "fonts/", first));
    const Bytes patched = ReadFileBytes(dir / "game.erf");

    int mixedRecords = 0;
    for (std::size_t cut = 512; cut < map.directoryEnd; cut += 512) {
        // Old and new blocks differ only in location records, so a cut before their table would
        // give one of the two blocks whole. The cuts that remain run from 9728 to 12800.
        if (cut < map.locationTableOffset) continue;
        for (bool newFirst : {true, false}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (newFirst ? ", new before it" : ", old before it"));
            // Starts from the patched file because the data written by the first run lies behind
            // the block; only the block itself is mixed.
            Bytes torn = patched;
            const Bytes& before = newFirst ? patched : original;
            const Bytes& after = newFirst ? original : patched;
            std::copy(before.begin(), before.begin() + cut, torn.begin());
            std::copy(after.begin() + cut, after.begin() + map.directoryEnd, torn.begin() + cut);
            // The cut at 9728 gives (9728 - 9639) / 8 = 11, and record 11 starts at 9727, one byte
            // before the cut. As 512 is a multiple of 8, every later cut also falls one byte into
            // a record.
            const std::size_t split = (cut - map.locationTableOffset) / 8;
            const std::size_t splitAt = map.LocationRecordAt(split);
            // Counts a record only if it was replaced and now equals neither its old nor its new
            // form, which makes it a true mixture.
            if (splitAt < cut && files.count(names[split]) &&
                !std::equal(torn.begin() + splitAt, torn.begin() + splitAt + 8, patched.begin() + splitAt) &&
                !std::equal(torn.begin() + splitAt, torn.begin() + splitAt + 8, original.begin() + splitAt))
                ++mixedRecords;
            ASSERT_TRUE(WriteFileBytes(dir / "game.erf", torn));

            RecordingReporter again;
            ASSERT_TRUE(GroupFiles(dir / "game.erf", dir / "fonts/", again));
            EXPECT_EQ(again.events, first.events);
            const Bytes repaired = ReadFileBytes(dir / "game.erf");
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::size_t at = map.LocationRecordAt(i);
                const auto file = files.find(names[i]);
                // An entry without a file was not changed by the first run either, so its record
                // must match the original on both sides of the cut.
                if (file == files.end()) {
                    EXPECT_TRUE(std::equal(repaired.begin() + at, repaired.begin() + at + 8, original.begin() + at))
                        << names[i];
                    continue;
                }
                const std::uint32_t offset = LoadLe32(&repaired[at]), size = LoadLe32(&repaired[at + 4]);
                ASSERT_EQ(size, file->second.size()) << names[i];
                // The second run appends its data after everything the first one wrote, so it does
                // not depend on what the torn records say.
                ASSERT_GE(offset, patched.size()) << names[i] << " points at the second run's copy";
                EXPECT_TRUE(std::equal(file->second.begin(), file->second.end(), repaired.begin() + offset)) << names[i];
            }
            // Every other directory byte is the original one.
            Bytes expectedBlock(original.begin(), original.begin() + map.directoryEnd);
            // The replaced records were checked above, so they are copied into the expected block;
            // the comparison then covers the header, the names, the gap and the other records.
            for (std::size_t i = 0; i < names.size(); ++i)
                if (files.count(names[i]))
                    std::copy(repaired.begin() + map.LocationRecordAt(i), repaired.begin() + map.LocationRecordAt(i) + 8,
                              expectedBlock.begin() + map.LocationRecordAt(i));
            EXPECT_TRUE(std::equal(expectedBlock.begin(), expectedBlock.end(), repaired.begin()));
        }
    }
    // Without this the test could pass with no torn record at all. Of the records cut, 139 and 331
    // are replaced ones.
    EXPECT_GT(mixedRecords, 0) << "no cut tore a replaced record in two";
}

}  // namespace
