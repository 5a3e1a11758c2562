// tests/patcher/process/pakmendi_test.cpp: pakmendi run as a process on archives built here, compared byte for byte.
#include <gtest/gtest.h>

#include "patcher_run.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// The command line

struct CommandCase {
    const char* what;
    std::vector<std::string> args;
    // A template, not the final text: the test fills {dir} and {/} through Expand for that run's
    // folder, then passes the result through Target().Text before comparing.
    std::string out;
    int exitCode;
};

// The first rows must stop at the usage text; the rest have a valid option and three arguments, so
// they get as far as opening the archive. Their messages show the resolved path:
// "sub/../missing.erf" prints as {dir}{/}missing.erf, although no folder sub is created here. An
// empty last argument still counts as an argument, so the /E row reports the archive and not the
// usage.
TEST(CommandLine, UsageOptionsAndPathResolution) {
    const CommandCase cases[] = {
        {"no arguments", {}, kUsage, kFailure},
        {"two arguments", {"/p", "game.erf"}, kUsage, kFailure},
        {"four arguments", {"/p", "game.erf", "fonts", "more"}, kUsage, kFailure},
        {"unknown letter", {"/x", "game.erf", "fonts"}, kUsage, kFailure},
        {"hyphen for slash", {"-p", "game.erf", "fonts"}, kUsage, kFailure},
        {"longer option", {"/px", "game.erf", "fonts"}, kUsage, kFailure},
        {"letter alone", {"p", "game.erf", "fonts"}, kUsage, kFailure},
        {"empty option", {"", "game.erf", "fonts"}, kUsage, kFailure},
        {"missing archive, /P", {"/P", "missing.erf", "fonts"}, "Can't create data file {dir}{/}missing.erf\n",
         kFailure},
        {"missing archive, /p with ..", {"/p", "sub/../missing.erf", "fonts"},
         "Can't create data file {dir}{/}missing.erf\n", kFailure},
        {"dots and doubled separators", {"/p", ".//sub/./missing.erf", "fonts"},
         "Can't create data file {dir}{/}sub{/}missing.erf\n", kFailure},
        {"archive is a folder", {"/p", "fonts", "fonts"}, "Can't create data file {dir}{/}fonts\n", kFailure},
        {"missing archive, /e", {"/e", "missing.erf", "out"}, "Can't open dir file {dir}{/}missing.erf\n", kFailure},
        {"missing archive, /E", {"/E", "./missing.erf", ""}, "Can't open dir file {dir}{/}missing.erf\n", kFailure},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The folder has to exist because one row passes it as the archive, which must fail as a
        // file that cannot be opened for data.
        fs::create_directories(dir / "fonts");
        const RunResult result = Pakmendi(dir, c.args);
        EXPECT_EQ(result.out, Target().Text(Expand(c.out, dir)));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitCode, c.exitCode);
        // Only the /e row that names "out" could create it: the archive has to be opened before
        // the output folder is made.
        EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is created for a failed run";
    }
}

// ---------------------------------------------------------------------------------------------------------
// Group mode

struct GroupCase {
    const char* what;
    std::vector<std::string> names;
    // Contents of the font folder by file name. The whole map also goes to ExpectGroup, even on
    // Windows, where names with a backslash are not written to disk, so such a name belongs only
    // in a case where the run skips it anyway.
    std::map<std::string, Bytes> files;
    // Runs in a row on the same archive file. This field and the two below have defaults, so a row
    // can end after its files.
    int runs = 1;
    std::size_t tablesAt = 160;  // where the name table starts
    std::size_t gapBetweenTables = 20;
};

// Each case builds an archive, runs the patcher and compares the whole file with the result
// ExpectGroup works out from the same entries and files. Comparing whole files is what proves the
// "only" in the name: a changed byte in a table, a gap or the old data fails the case just as a
// wrong record does.
TEST(GroupMode, AppendsMatchingFilesAndRepointsOnlyTheirRecords) {
    const GroupCase cases[] = {
        {"two of three entries replaced",
         {"ui_frame", "fnt_a", "fnt_b"},
         {{"fnt_a", Data("new a", 300)}, {"fnt_b", Data("new b", 77)}, {"unrelated", Data("x", 5)}}},
        {"16-character name without terminator", {"fnt_exactly16chr", "fnt_exactly16"},
         {{"fnt_exactly16chr", Data("sixteen", 50)}}},
        {"empty name and names with separators are skipped",
         {"", "sub/x", "a\\b", "ok"},
         {{"sub/x", Data("s", 9)}, {"a\\b", Data("b", 9)}, {"a/b", Data("b", 9)}, {"ok", Data("ok", 9)}}},
        {"duplicate names each get their own copy", {"dup", "other", "dup"}, {{"dup", Data("twice", 123)}}},
        {"zero-byte file", {"before", "empty", "after"},
         {{"before", Data("b", 10)}, {"empty", Bytes{}}, {"after", Data("a", 11)}}},
        {"no file matches", {"one", "two"}, {{"three", Data("3", 3)}}},
        {"no entries at all", {}, {{"one", Data("1", 1)}}},
        {"a second run appends again", {"fnt_a", "keep"}, {{"fnt_a", Data("again", 64)}}, 2},
        {"empty name table at offset 0", {}, {{"one", Data("1", 1)}}, 1, 0, 32},
        // Names are only read: the first is the header's first 16 bytes, the second starts at the name-table
        // offset word (0, so it is empty), the rest lie past the header.
        {"name table from offset 0, over the header",
         {"fnt_in_header", "", "fnt_b", "ui"},
         {{"fnt_in_header", Data("header", 90)}, {"fnt_b", Data("b", 15)}},
         1,
         0,
         3},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ArchiveSpec spec;
        spec.entries = Entries(c.names);
        spec.tablesAt = c.tablesAt;
        spec.gapBetweenTables = c.gapBetweenTables;
        // The odd gap and the tail make the comparison cover bytes around the tables and at the
        // end of the archive, which a run has to leave where they are.
        spec.gapAfterDirectory = 7;
        spec.tail = Data("tail", 33);
        // Filled in by BuildArchive and used for all runs of the case. It stays valid after a run
        // because new data goes to the end and the tables do not move.
        ArchiveMap map;
        const Bytes original = BuildArchive(spec, &map);
        ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
        std::map<std::string, Bytes> onDisk;  // a backslash is no part of a Windows file name
        for (const auto& file : c.files)
            if (!Target().windows || file.first.find('\\') == std::string::npos) onDisk.insert(file);
        WriteTree(dir / "fonts", onDisk);

        // Starts as the unpatched archive and is then carried from run to run, so the second run
        // is checked against the first one's result. In the two-run case the 64 bytes of fnt_a are
        // therefore expected twice at the end.
        Expected expected{original, ""};
        for (int run = 0; run < c.runs; ++run) {
            expected = ExpectGroup(expected.archive, map, spec.entries, c.files,
                                   Target().Show(dir / "fonts") + Target().Separator());
            // The second run uses the capital letter, so the two-run case also shows that /P does
            // the same as /p.
            const RunResult result = Pakmendi(dir, {run == 0 ? "/p" : "/P", "game.erf", "fonts"});
            EXPECT_EQ(result.out, Target().Text(expected.out));
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == expected.archive) << "run " << run + 1;
        }
    }
}

TEST(GroupMode, FolderArgumentIsResolvedAndEndsWithOneSeparator) {
    // Lives outside the loop because the table of forms needs an absolute path before the folder
    // of each case exists.
    TempDir scratch;
    const std::string absoluteFonts = scratch.Path().string() + "/fonts";
    // Pairs of folder argument and working folder below the case's own folder; an empty second
    // value means the case's folder itself.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"fonts", ""}, {"fonts/", ""}, {".//fonts//", ""}, {"sub/../fonts", ""}, {absoluteFonts, ""},
        {"", "fonts"},  // empty: the current directory, here the font folder itself
    };
    for (const auto& [argument, workingSubdir] : forms) {
        SCOPED_TRACE("folder argument '" + argument + "'");
        TempDir dir;
        // On a POSIX system "sub/../fonts" can be walked only when sub exists.
        fs::create_directories(dir / "sub");
        ArchiveSpec spec;
        spec.entries = Entries({"fnt"});
        ArchiveMap map;
        const Bytes original = BuildArchive(spec, &map);
        const std::map<std::string, Bytes> files = {{"fnt", Data("font", 20)}};
        ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
        WriteTree(dir / "fonts", files);
        // Both font folders hold the same bytes, so the archive comes out equal whichever is read;
        // the printed folder is what tells them apart.
        WriteTree(absoluteFonts, files);
        const std::string archive = workingSubdir.empty() ? "game.erf" : "../game.erf";
        const std::string shownFolder =
            Target().Show(argument == absoluteFonts ? absoluteFonts : dir / "fonts") + Target().Separator();

        RunOptions options;
        options.workingDir = workingSubdir.empty() ? dir.Path().string() : dir / workingSubdir;
        // Started through RunProcess with its own options because the working folder varies here:
        // for the empty argument it is the font folder, and the archive is then one level up.
        const RunResult result = RunProcess(Target().Command({"/p", archive, argument}), options);
        EXPECT_EQ(result.out, Target().Text(shownFolder + "fnt\n"));
        EXPECT_EQ(result.exitCode, 0);
        // The folder text affects only the expected output, which is not used here, so an empty
        // one will do.
        EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == ExpectGroup(original, map, spec.entries, files, "").archive);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Standard streams closed by a launcher

// Whichever standard stream the patcher starts without, nothing it opens takes that stream's place: each run
// leaves its files as the same run with all three open, prints the same (where it can be read) and ends the
// same. More lines than an output buffer holds, so that some are written while the archive is open; the failing
// run meets an archive just under 2 GiB (sparse) with its last file, and is cut back.
TEST(StandardStreams, RunWithOneClosedLeavesItsFilesAsANormalRun) {
    struct RunCase {
        const char* what;
        std::vector<std::string> args;
        // Grows the archive to kLarge before the run and makes the last file the only one with
        // data, so the run fails at its very end.
        bool tooLarge;
    };
    const RunCase runs[] = {
        {"group run", {"/p", "game.erf", "fonts"}, false},
        {"group run that fails", {"/p", "game.erf", "fonts"}, true},
        {"extraction", {"/e", "game.erf", "out"}, false},
    };
    // 2^31 - 100 is 2147483548, which leaves 100 bytes below the limit. The last file's 4096 bytes
    // would bring it to 2147487644, past 2147483648.
    constexpr std::uint64_t kLarge = (std::uint64_t{1} << 31) - 100;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        char name[17];
        // Gives 14 characters, within the 16 a name can have. With 300 names the output is at
        // least 300 * 15 = 4500 bytes before the folder paths are counted.
        std::snprintf(name, sizeof name, "fnt_stream_%03d", i);
        names.push_back(name);
    }
    for (const RunCase& run : runs) {
        // -1 closes nothing and gives the normal run; 0, 1 and 2 are standard input, output and
        // error.
        for (int closed : {-1, 0, 1, 2}) {
            SCOPED_TRACE(std::string(run.what) + ", closed " + std::to_string(closed));
            TempDir dir;
            ArchiveSpec spec;
            spec.entries = Entries(names);
            ArchiveMap map;
            const Bytes original = BuildArchive(spec, &map);
            ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
            // Extends the file with zeros after the archive's own bytes, so its tables stay
            // readable at the front.
            if (run.tooLarge) fs::resize_file(dir / "game.erf", kLarge);
            std::map<std::string, Bytes> files;
            // Empty files add nothing to the size, so the first 299 entries succeed at kLarge and
            // only the last one meets the limit.
            for (const std::string& name : names) files[name] = Data(name, run.tooLarge ? 0 : 30);
            if (run.tooLarge) files[names.back()] = Data("last", 4096);
            WriteTree(dir / "fonts", files);

            RunOptions options;
            if (closed >= 0) options.closedStreams = {closed};
            const RunResult result = Pakmendi(dir, run.args, options);
            const std::string fonts = Target().Show(dir / "fonts") + Target().Separator();
            std::string out;
            if (run.tooLarge) {
                // Stops before the last name, whose path appears in the error line instead of on a
                // line of its own.
                for (std::size_t i = 0; i + 1 < names.size(); ++i) out += fonts + names[i] + "\n";
                out += Expand("Data file {dir}{/}game.erf would reach 2 GiB with ", dir) + fonts + names.back() + "\n";
                EXPECT_EQ(result.exitCode, kFailure);
                EXPECT_EQ(fs::file_size(dir / "game.erf"), kLarge);
                // Reads back only the part BuildArchive wrote, not the nearly 2 GiB of zeros
                // behind it. The tables lie in this part, so records changed before the failure
                // must have been put back.
                Bytes head(original.size());
                std::FILE* file = std::fopen((dir / "game.erf").c_str(), "rb");
                ASSERT_NE(file, nullptr);
                ASSERT_EQ(std::fread(head.data(), 1, head.size(), file), head.size());
                std::fclose(file);
                EXPECT_TRUE(head == original);
            } else if (run.args[0] == "/p") {
                const Expected expected = ExpectGroup(original, map, spec.entries, files, fonts);
                out = expected.out;
                EXPECT_EQ(result.exitCode, 0);
                EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == expected.archive);
            } else {
                for (const ArchiveEntry& entry : spec.entries) {
                    out += Expand("{dir}{/}out{/}", dir) + entry.name + "\n";
                    EXPECT_TRUE(ReadFileBytes(dir / ("out/" + entry.name)) == entry.data) << entry.name;
                }
                EXPECT_EQ(result.exitCode, 0);
                EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == original);
            }
            // With standard output closed there is no text to compare; the files and the exit code
            // are still checked above.
            if (closed != 1) {
                EXPECT_EQ(result.out, Target().Text(out));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Broken archives are refused whole and left untouched (each kind of damage: unit/group_test.cpp)

TEST(BrokenArchive, IsRefusedByBothModesWithOneLineAndLeftByteIdentical) {
    for (const char* option : {"/p", "/e"}) {
        SCOPED_TRACE(option);
        TempDir dir;
        ArchiveSpec spec;
        spec.entries = Entries({"fnt_a", "fnt_b", "fnt_c"});
        ArchiveMap map;
        Bytes archive = BuildArchive(spec, &map);
        // Cuts off the directory's last byte and everything after it, the smallest cut that makes
        // the directory itself incomplete.
        archive.resize(map.directoryEnd - 1);
        ASSERT_TRUE(WriteFileBytes(dir / "game.erf", archive));
        WriteTree(dir / "fonts", {{"fnt_a", Data("a", 10)}, {"fnt_b", Data("b", 10)}});

        // The /p run gets a folder with two matching files, so the archive cannot stay unchanged
        // merely for want of something to add.
        const RunResult result = Pakmendi(dir, {option, "game.erf", option[1] == 'p' ? "fonts" : "out"});
        EXPECT_EQ(result.out, Target().Text(Expand("Broken archive {dir}{/}game.erf: directory runs past the end of "
                                                   "the file\n",
                                                   dir)));
        EXPECT_EQ(result.exitCode, kFailure);
        EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == archive);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Extraction

TEST(Extraction, WritesEachEntryIntoNewFoldersAndSkipsWhatGroupModeSkips) {
    TempDir dir;
    ArchiveSpec spec;
    spec.entries = Entries({"ui_frame", "", "sub/x", "fnt_exactly16chr", "fnt_b"});
    // Cleared before the archive is built, so this entry is stored with size zero and must still
    // come out as an empty file.
    spec.entries[4].data.clear();
    const Bytes archive = BuildArchive(spec);
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", archive));

    const RunResult result = Pakmendi(dir, {"/e", "game.erf", "out/a/b"});
    const std::string shown = Expand("{dir}{/}out{/}a{/}b{/}", dir);
    EXPECT_EQ(result.out, Target().Text(shown + "ui_frame\n" + shown + "fnt_exactly16chr\n" + shown + "fnt_b\n"));
    EXPECT_EQ(result.exitCode, 0);
    // Entry 1 has no name and entry 2 has a separator in its name, so only these three are
    // written.
    for (std::size_t i : {0u, 3u, 4u})
        EXPECT_TRUE(ReadFileBytes(dir / ("out/a/b/" + spec.entries[i].name)) == spec.entries[i].data) << i;
    // Counts files at all depths under out, so a skipped entry written to some subfolder would
    // show up. The folders a and b add nothing.
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) count += entry.is_regular_file();
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == archive);
}

TEST(Extraction, LeavesExistingFilesAloneWithoutWaitingOnNonConsoleInput) {
    const std::pair<const char*, RunOptions> inputs[] = {
        {"empty pipe", {}},
        {"pipe with text", [] { RunOptions o; o.stdinKind = StdinKind::kText; o.stdinText = "y\n"; return o; }()},
        {"/dev/null", [] { RunOptions o; o.stdinKind = StdinKind::kDevNull; return o; }()},
        {"closed", [] { RunOptions o; o.stdinKind = StdinKind::kClosed; return o; }()},
    };
    // Taken by value because the table is const and the timeout is set on the copy.
    for (auto [what, options] : inputs) {
        SCOPED_TRACE(what);
        TempDir dir;
        ArchiveSpec spec;
        spec.entries = Entries({"first", "taken", "last"});
        ASSERT_TRUE(WriteFileBytes(dir / "game.erf", BuildArchive(spec)));
        WriteTree(dir / "out", {{"taken", BytesOf("mine")}});

        // Turns a run that waits for an answer into a failed check rather than a test that hangs.
        // The "y" in the text pipe must not count as consent either: the file keeps its contents.
        options.timeoutSeconds = 30;
        const RunResult result = Pakmendi(dir, {"/E", "game.erf", "out"}, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.out, Target().Text(Expand("{dir}{/}out{/}first\nFile {dir}{/}out{/}taken alredy exists\n{dir}{/}out{/}last\n", dir)));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(ReadFileBytes(dir / "out/taken") == BytesOf("mine"));
        EXPECT_TRUE(ReadFileBytes(dir / "out/last") == spec.entries[2].data);
    }
}

TEST(Extraction, AFolderInTheWayOfAnEntryCannotBeCreated) {
    TempDir dir;
    ArchiveSpec spec;
    spec.entries = Entries({"first", "folder", "last"});
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", BuildArchive(spec)));
    // The folder has the name of the second entry, so that file cannot be created. The run must
    // report it, go on to the third entry and still exit with 0.
    fs::create_directories(dir / "out/folder");

    RunOptions options;
    options.timeoutSeconds = 30;
    const RunResult result = Pakmendi(dir, {"/e", "game.erf", "out"}, options);
    EXPECT_EQ(result.out, Target().Text(Expand("{dir}{/}out{/}first\nCan't create file {dir}{/}out{/}folder\n"
                                               "{dir}{/}out{/}last\n",
                                               dir)));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(fs::is_empty(dir / "out/folder"));
    EXPECT_TRUE(ReadFileBytes(dir / "out/last") == spec.entries[2].data);
}

TEST(Extraction, EntryWhoseDataLiesOutsideTheFileIsReportedAndSkipped) {
    TempDir dir;
    ArchiveSpec spec;
    spec.entries = Entries({"good", "past_end", "wraps", "good2"});
    ArchiveMap map;
    Bytes archive = BuildArchive(spec, &map);
    // Only three bytes remain from this offset to the end of the file, fewer than the entry's
    // size, so its data starts inside the file and ends outside.
    StoreLe32(&archive[map.LocationRecordAt(1)], static_cast<std::uint32_t>(archive.size() - 3));
    // An offset 16 below 2^32: offset plus size, added in 32 bits, wraps to a small number for
    // sizes from 16 up and would then seem to lie inside the file.
    StoreLe32(&archive[map.LocationRecordAt(2)], 0xFFFFFFF0);
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", archive));

    const RunResult result = Pakmendi(dir, {"/e", "game.erf", "out"});
    EXPECT_EQ(result.out, Target().Text(Expand("{dir}{/}out{/}good\n"
                                 "Entry past_end lies outside dir file {dir}{/}game.erf\n"
                                 "Entry wraps lies outside dir file {dir}{/}game.erf\n"
                                 "{dir}{/}out{/}good2\n",
                                 dir)));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir / "out/past_end"));
    EXPECT_TRUE(ReadFileBytes(dir / "out/good2") == spec.entries[3].data);
}

TEST(Extraction, FilesExtractedFromOneArchiveFoldIntoAnother) {
    TempDir dir;
    ArchiveSpec source;
    source.entries = {{"fnt_a", Data("russian a", 500)}, {"fnt_b", Data("russian b", 70)}};
    ASSERT_TRUE(WriteFileBytes(dir / "source.erf", BuildArchive(source)));
    ArchiveSpec game;
    game.entries = Entries({"ui", "fnt_b", "fnt_a"});
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", BuildArchive(game)));

    // Asserted, because the second run reads the folder this one fills.
    ASSERT_EQ(Pakmendi(dir, {"/e", "source.erf", "fonts"}).exitCode, 0);
    ASSERT_EQ(Pakmendi(dir, {"/p", "game.erf", "fonts"}).exitCode, 0);
    const Bytes patched = ReadFileBytes(dir / "game.erf");
    ArchiveMap map;
    // Built again only to get the map; the game archive on disk has already been patched.
    BuildArchive(game, &map);
    // Starts at 1 because ui has no file in the folder. A location record holds the offset in its
    // first four bytes and the size in the next four.
    for (std::size_t i = 1; i < 3; ++i) {
        const std::uint32_t offset = LoadLe32(&patched[map.LocationRecordAt(i)]);
        const std::uint32_t size = LoadLe32(&patched[map.LocationRecordAt(i) + 4]);
        // The two archives list the fonts in opposite order: i = 1 is fnt_b, source entry 1, and i
        // = 2 is fnt_a, source entry 0. Matching by position instead of by name would fail here.
        const Bytes& want = source.entries[2 - i].data;
        ASSERT_EQ(size, want.size());
        EXPECT_TRUE(Bytes(patched.begin() + offset, patched.begin() + offset + size) == want);
    }
}

}  // namespace
