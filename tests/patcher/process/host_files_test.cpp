// tests/patcher/process/host_files_test.cpp: the native patcher against what a Linux file system and a failing or
// dying run can do: names in other letter case, files that are no files, failed writes, kills, the size limit.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "patcher_run.h"

namespace {

#define SKIP_UNLESS_NATIVE() \
    if (Target().windows) GTEST_SKIP() << "needs the host's own file system semantics"

std::string FontsShown(const TempDir& dir) { return Target().Show(dir / "fonts") + Target().Separator(); }

// An archive of the named entries in dir/game.erf; returns its bytes.
Bytes WriteArchive(const TempDir& dir, const std::vector<std::string>& names, ArchiveMap* map = nullptr) {
    ArchiveSpec spec;
    spec.entries = Entries(names);
    const Bytes bytes = BuildArchive(spec, map);
    EXPECT_TRUE(WriteFileBytes(dir / "game.erf", bytes));
    return bytes;
}

TEST(HostFileSystem, NamesMatchWithoutLetterCaseAndAnExactNameWins) {
    SKIP_UNLESS_NATIVE();
    TempDir dir;
    ArchiveMap map;
    const Bytes original = WriteArchive(dir, {"FNT_Big", "fnt_exact", "Mixed"}, &map);
    WriteTree(dir / "fonts", {{"fnt_big", Data("big", 30)},
                               {"FNT_EXACT", Data("upper", 31)},
                               {"fnt_exact", Data("exact", 32)},
                               {"mixed", Data("lower", 33)},
                               {"MIXED", Data("upper mixed", 34)}});
    const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"});
    EXPECT_EQ(result.out, Target().Text(FontsShown(dir) + "fnt_big\n" + FontsShown(dir) + "fnt_exact\n" + FontsShown(dir) + "MIXED\n"));
    EXPECT_EQ(result.exitCode, 0);
    // Same bytes as if each entry had a file of its own name with the chosen content.
    const Expected expected = ExpectGroup(original, map, Entries({"FNT_Big", "fnt_exact", "Mixed"}),
                                          {{"FNT_Big", Data("big", 30)},
                                           {"fnt_exact", Data("exact", 32)},
                                           {"Mixed", Data("upper mixed", 34)}},
                                          "");
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == expected.archive);
}

TEST(HostFileSystem, FoldersPipesAndDevicesAreSkippedWithoutBlocking) {
    SKIP_UNLESS_NATIVE();
    TempDir dir;
    ArchiveMap map;
    const std::vector<std::string> names = {"sub", ".", "..", "fifo", "zero", "console", "good"};
    const Bytes original = WriteArchive(dir, names, &map);
    WriteTree(dir / "fonts", {{"good", Data("good", 12)}, {"sub/inner", Data("i", 1)}});
    ASSERT_EQ(::mkfifo((dir / "fonts/fifo").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", dir / "fonts/zero");
    fs::create_symlink("/dev/tty", dir / "fonts/console");

    RunOptions options;
    options.timeoutSeconds = 30;
    const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, Target().Text(FontsShown(dir) + "good\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") ==
                ExpectGroup(original, map, Entries(names), {{"good", Data("good", 12)}}, "").archive);
}

struct ReadFault {
    const char* what;
    const char* target;  // a kernel file whose size says 0 but whose reading does not end there
    const char* message;
};

TEST(HostFileSystem, FileThatCannotBeReadWholeStopsTheRunAndRestoresTheArchive) {
    SKIP_UNLESS_NATIVE();
    const ReadFault faults[] = {
        {"grows while read", "/proc/self/status", "File %s changed while being read\n"},
        {"read fails", "/proc/self/mem", "Can't read file %s\n"},
    };
    for (const ReadFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        TempDir dir;
        const Bytes original = WriteArchive(dir, {"fine", "bad", "later"});
        WriteTree(dir / "fonts", {{"fine", Data("fine", 5000)}, {"later", Data("later", 10)}});
        fs::create_symlink(fault.target, dir / "fonts/bad");

        const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"});
        char line[512];
        std::snprintf(line, sizeof line, fault.message, (FontsShown(dir) + "bad").c_str());
        EXPECT_EQ(result.out, Target().Text(FontsShown(dir) + "fine\n" + line));
        EXPECT_EQ(result.exitCode, kFailure);
        EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == original);
    }
}

// The native program with faults put in at exact points (fault_shim.cpp); faults are its VARIABLE=VALUE words.
RunResult PakmendiWithFaults(const TempDir& dir, const std::vector<std::string>& args,
                             const std::vector<std::string>& faults) {
    std::vector<std::string> words = {std::string("LD_PRELOAD=") + FAULT_SHIM};
    words.insert(words.end(), faults.begin(), faults.end());
    return PakmendiWithEnvironment(dir, args, words);
}

// A flush that fails, even the one after the new directory block is written, leaves the old directory: the
// player is never told the fonts failed while they are in. The appended bytes are cut off only once the old
// block is on the device; when a flush of that undo fails they stay, unreferenced.
TEST(Faults, FailedFlushLeavesTheOldDirectory) {
    SKIP_UNLESS_NATIVE();
    struct FlushCase {
        const char* what;
        const char* failing;  // which flushes fail, counted from 1: the data, the directory, the old block, the cut
        const char* out;
        bool cutBack;  // the archive byte-identical, else the old bytes followed by the appended ones
    };
    const FlushCase cases[] = {
        {"the appended data's", "1", "Can't flush data file {dir}{/}game.erf\n", true},
        {"the directory's, after its write", "2", "Can't flush data file {dir}{/}game.erf\n", true},
        {"the directory's and then the old block's", "2,3",
         "Can't flush data file {dir}{/}game.erf\nData file {dir}{/}game.erf may need the run again\n", false},
        {"the directory's and then the cut's", "2,4",
         "Can't flush data file {dir}{/}game.erf\nData file {dir}{/}game.erf may need the run again\n", true},
    };
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ArchiveMap map;
        const Bytes original = WriteArchive(dir, {"first", "ui", "second"}, &map);
        const std::map<std::string, Bytes> files = {{"first", Data("1", 3000)}, {"second", Data("2", 70)}};
        WriteTree(dir / "fonts", files);

        const std::string fault = std::string("FAULT_SHIM_FAIL_FLUSH=") + c.failing;
        const RunResult result = PakmendiWithFaults(dir, {"/p", "game.erf", "fonts"}, {fault});
        EXPECT_EQ(result.out, FontsShown(dir) + "first\n" + FontsShown(dir) + "second\n" + Expand(c.out, dir));
        EXPECT_EQ(result.exitCode, kFailure);
        Bytes expected = original;
        if (!c.cutBack) {
            const Bytes patched = ExpectGroup(original, map, Entries({"first", "ui", "second"}), files, "").archive;
            expected.insert(expected.end(), patched.begin() + original.size(), patched.end());
        }
        EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == expected);
    }
}

// A file rewritten in place at its own size while it is copied: its size stays, its times move. Its time is
// set back first, so the rewrite shows however coarse the file system's clock.
TEST(HostFileSystem, FileRewrittenInPlaceWhileReadStopsTheRunAndRestoresTheArchive) {
    SKIP_UNLESS_NATIVE();
    TempDir dir;
    const Bytes original = WriteArchive(dir, {"first", "rewritten", "last"});
    const Bytes before = Data("old contents", 300000);  // more than one chunk of the copy
    WriteTree(dir / "fonts", {{"first", Data("1", 10)}, {"rewritten", before}, {"last", Data("3", 10)}});
    const fs::path rewritten = fs::canonical(dir / "fonts/rewritten");
    fs::last_write_time(rewritten, fs::last_write_time(rewritten) - std::chrono::hours(1));

    const RunResult result =
        PakmendiWithFaults(dir, {"/p", "game.erf", "fonts"}, {"FAULT_SHIM_REWRITE=" + rewritten.string()});
    EXPECT_EQ(result.out,
              FontsShown(dir) + "first\nFile " + FontsShown(dir) + "rewritten changed while being read\n");
    EXPECT_EQ(result.exitCode, kFailure);
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == original);
    const Bytes after = ReadFileBytes(rewritten);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after[0], before[0]) << "the file was rewritten during the run";
}

TEST(Faults, FailedWriteLeavesTheArchiveByteIdentical) {
    TempDir dir;
    const Bytes original = WriteArchive(dir, {"first", "second"});
    WriteTree(dir / "fonts", {{"first", Data("1", 3 << 20)}, {"second", Data("2", 3 << 20)}});

    // Under Wine the limit must reach the patcher only, never a Wine server that the run would start: so a
    // run outside the limit goes first and leaves one running (the persistent one the tests start, or one
    // that lingers for seconds). Restarting the server here would end the runs of tests beside this one.
    if (Target().windows) RunProcess(Target().Command({"/e", "missing.erf", "out"}));
    RunOptions options;
    options.fileSizeLimit = static_cast<long long>(original.size()) + (4 << 20);
    // Natively the signal keeps its default action, as under a shell's ulimit; Wine's own reaction to it
    // is not the patcher's.
    options.ignoreFileSizeSignal = Target().windows;
    const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.out, Target().Text(FontsShown(dir) + "first\n" + Expand("Can't write data file {dir}{/}game.erf\n", dir)));
    EXPECT_EQ(result.exitCode, kFailure);
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == original);
}

// `pakmendi /p ... | head -1`: standard output closes after the first line. The run still ends as a run
// does, the archive fully patched or cut back, and the exit status says which.
TEST(Faults, ClosedOutputNeitherStopsNorTearsARun) {
    SKIP_UNLESS_NATIVE();  // the signal is POSIX's; under Wine thousands of opens would take most of a minute
    struct OutputCase {
        const char* what;
        bool lastFileFails;
    };
    const OutputCase cases[] = {{"every file folds in", false}, {"the last file cannot be read", true}};
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Far more lines than a pipe holds, so that writes fail while there is work left.
        std::vector<std::string> names;
        std::map<std::string, Bytes> files;
        for (int i = 0; i < 4000; ++i) {
            char name[17];
            std::snprintf(name, sizeof name, "fnt_%04d_output", i);
            names.push_back(name);
            files[name] = Data(name, 20);
        }
        ArchiveMap map;
        const Bytes original = WriteArchive(dir, names, &map);
        WriteTree(dir / "fonts", files);
        if (c.lastFileFails) {
            fs::remove(dir / ("fonts/" + names.back()));
            fs::create_symlink("/proc/self/mem", dir / ("fonts/" + names.back()));
        }

        // bash ends with the patcher's own status; the child starts with SIGPIPE at its default, as from a shell.
        std::vector<std::string> command = {"/bin/bash", "-c", "\"$@\" | head -n 1; exit ${PIPESTATUS[0]}", "bash"};
        const std::vector<std::string> program = Target().Command({"/p", "game.erf", "fonts"});
        command.insert(command.end(), program.begin(), program.end());
        RunOptions options;
        options.workingDir = dir.Path().string();
        const RunResult result = RunProcess(command, options);
        EXPECT_EQ(result.out, FontsShown(dir) + names.front() + "\n");
        if (c.lastFileFails) {
            EXPECT_EQ(result.exitCode, kFailure);
            EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == original);
        } else {
            EXPECT_EQ(result.exitCode, 0);
            const Bytes patched = ExpectGroup(original, map, Entries(names), files, "").archive;
            EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == patched);
        }
    }
}

// The first run holds the archive while it copies a large file (sparse, so it costs no disk to make).
TEST(Faults, SecondRunOnTheSameArchiveIsRefusedWhileTheFirstRuns) {
    TempDir dir;
    ArchiveMap map;
    const Bytes original = WriteArchive(dir, {"big", "small"}, &map);
    constexpr std::uint64_t kBig = std::uint64_t{256} << 20;
    WriteTree(dir / "fonts", {{"small", Data("small", 10)}});
    ASSERT_TRUE(WriteFileBytes(dir / "fonts/big", {}));
    fs::resize_file(dir / "fonts/big", kBig);

    RunOptions options;
    options.workingDir = dir.Path().string();
    ChildProcess first(Target().Command({"/p", "game.erf", "fonts"}), options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::file_size(dir / "game.erf") == original.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const RunResult second = Pakmendi(dir, {"/P", "game.erf", "fonts"});
    const RunResult firstResult = first.Wait();

    EXPECT_EQ(second.out, Target().Text(Expand("Data file {dir}{/}game.erf is in use\n", dir)));
    EXPECT_EQ(second.exitCode, kFailure);
    EXPECT_EQ(firstResult.out, Target().Text(FontsShown(dir) + "big\n" + FontsShown(dir) + "small\n"));
    EXPECT_EQ(firstResult.exitCode, 0);
    ASSERT_EQ(fs::file_size(dir / "game.erf"), original.size() + kBig + 10);
    Bytes head(map.directoryEnd);
    Bytes tail(10);
    std::FILE* file = std::fopen((dir / "game.erf").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fread(head.data(), 1, head.size(), file), head.size());
    ASSERT_EQ(std::fseek(file, -10, SEEK_END), 0);
    ASSERT_EQ(std::fread(tail.data(), 1, tail.size(), file), tail.size());
    std::fclose(file);
    Bytes expectedHead(original.begin(), original.begin() + map.directoryEnd);
    StoreLe32(&expectedHead[map.LocationRecordAt(0)], static_cast<std::uint32_t>(original.size()));
    StoreLe32(&expectedHead[map.LocationRecordAt(0) + 4], static_cast<std::uint32_t>(kBig));
    StoreLe32(&expectedHead[map.LocationRecordAt(1)], static_cast<std::uint32_t>(original.size() + kBig));
    StoreLe32(&expectedHead[map.LocationRecordAt(1) + 4], 10);
    EXPECT_TRUE(head == expectedHead);
    EXPECT_TRUE(tail == Data("small", 10));
}

// The directory block goes to the file in one write call, never split by a buffer: the system call trace
// shows it, and that nothing else is written below its end.
TEST(Faults, DirectoryBlockIsWrittenInOneCall) {
    SKIP_UNLESS_NATIVE();
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace (scripts/packages.sh installs it)";
    TempDir dir;
    std::vector<std::string> names;
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 2000; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "e%04d", i);
        names.push_back(name);
        if (i % 500 == 7) files[name] = Data(name, 100);
    }
    ArchiveMap map;
    const Bytes original = WriteArchive(dir, names, &map);
    ASSERT_GT(map.directoryEnd, 3u * 16384u) << "larger than any stdio buffer";
    WriteTree(dir / "fonts", files);

    RunOptions options;
    options.workingDir = dir.Path().string();
    const std::string trace = dir / "trace";
    // A sanitized build's leak check cannot run under a tracer; leaks are not what this test is about.
    std::vector<std::string> command = {"/usr/bin/strace", "-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                        "trace=write,writev,pwrite64,pwritev,pwritev2", "-o", trace};
    const std::vector<std::string> program = Target().Command({"/p", "game.erf", "fonts"});
    command.insert(command.end(), program.begin(), program.end());
    const RunResult result = RunProcess(command, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == ExpectGroup(original, map, Entries(names), files, "").archive);

    // PID CALL(FD, ..., COUNT, OFFSET) = RESULT for positioned writes; the data in between may hold anything.
    struct Write {
        std::string call;
        int fd;
        unsigned long long count, offset;
        long long result;
    };
    std::vector<Write> writes;
    std::FILE* log = std::fopen(trace.c_str(), "r");
    ASSERT_NE(log, nullptr);
    char line[4096];
    while (std::fgets(line, sizeof line, log)) {
        const std::string text = line;
        const std::size_t open = text.find('(');
        if (open == std::string::npos) continue;
        // The process id is padded with blanks to a width of its own.
        const std::size_t callAt = text.rfind(' ', open) + 1;
        Write write{text.substr(callAt, open - callAt), std::atoi(text.c_str() + open + 1), 0, 0, 0};
        if (write.call == "pwrite64") {
            const std::size_t tailAt = text.rfind(", ", text.rfind(", ") - 1);
            ASSERT_EQ(std::sscanf(text.c_str() + tailAt, ", %llu, %llu) = %lld", &write.count, &write.offset,
                                  &write.result),
                      3)
                << text;
        }
        writes.push_back(write);
    }
    std::fclose(log);
    int archiveFd = -1;
    for (const Write& write : writes)
        if (write.call == "pwrite64" && write.offset == 0) archiveFd = write.fd;
    int blockWrites = 0, otherWrites = 0;
    for (const Write& write : writes) {
        if (write.fd != archiveFd) continue;
        if (write.call != "pwrite64")
            ++otherWrites;
        else if (write.offset == 0 && write.count == map.directoryEnd && write.result == static_cast<long long>(write.count))
            ++blockWrites;
        else if (write.offset < map.directoryEnd)
            ++otherWrites;
    }
    EXPECT_EQ(blockWrites, 1);
    EXPECT_EQ(otherWrites, 0);
}

TEST(Faults, PeakMemoryDoesNotGrowWithFileSize) {
    SKIP_UNLESS_NATIVE();
    long rss[2] = {};
    const std::size_t sizes[2] = {1 << 20, 96 << 20};
    for (int i = 0; i < 2; ++i) {
        TempDir dir;
        WriteArchive(dir, {"big"});
        WriteTree(dir / "fonts", {{"big", Data("big", sizes[i])}});
        const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"});
        ASSERT_EQ(result.exitCode, 0);
        rss[i] = result.maxRssKb;
    }
    EXPECT_LT(rss[1] - rss[0], 4 * 1024) << "peak resident KiB: " << rss[0] << " for 1 MiB, " << rss[1]
                                         << " for 96 MiB";
}

TEST(Faults, ArchiveNeverReachesTwoGibibytes) {
    constexpr std::uint64_t kStart = (std::uint64_t{1} << 31) - 100;
    struct LimitCase {
        const char* what;
        std::size_t firstSize, secondSize;
        bool fits;
    };
    const LimitCase cases[] = {
        {"ends one byte below the limit", 50, 49, true},
        {"would end exactly at the limit", 40, 60, false},
        {"one file larger than the room", 0, 4096, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ArchiveMap map;
        const Bytes head = WriteArchive(dir, {"a", "b"}, &map);
        fs::resize_file(dir / "game.erf", kStart);  // sparse: no real disk is used
        WriteTree(dir / "fonts", {{"a", Data("a", c.firstSize)}, {"b", Data("b", c.secondSize)}});

        const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"});
        const std::string fonts = FontsShown(dir);
        // Only the ends of the file are read back: the middle is a hole of nearly 2 GiB.
        const std::uint64_t size = fs::file_size(dir / "game.erf");
        Bytes now(head.size());
        std::FILE* file = std::fopen((dir / "game.erf").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fread(now.data(), 1, now.size(), file), now.size());
        std::fclose(file);
        if (c.fits) {
            EXPECT_EQ(result.out, Target().Text(fonts + "a\n" + fonts + "b\n"));
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(size, (std::uint64_t{1} << 31) - 1);
            EXPECT_EQ(LoadLe32(&now[map.LocationRecordAt(1)]), kStart + c.firstSize);
        } else {
            EXPECT_EQ(result.out, Target().Text(fonts + "a\n" + Expand("Data file {dir}{/}game.erf would reach 2 GiB with ", dir) +
                                      fonts + "b\n"));
            EXPECT_EQ(result.exitCode, kFailure);
            EXPECT_EQ(size, kStart);
            EXPECT_TRUE(now == head) << "directory unchanged";
        }
    }
}

// Killed at random moments, a run leaves the old directory or the new one, never records that point at
// bytes the file does not hold. The directory block here fits one page, which the kernel writes whole.
TEST(Faults, KilledRunLeavesOldOrNewDirectory) {
    SKIP_UNLESS_NATIVE();
    TempDir dir;
    std::vector<std::string> names;
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 100; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "e%03d", i);
        names.push_back(name);
        files[name] = Data(name, 512 << 10);
    }
    ArchiveMap map;
    const Bytes original = WriteArchive(dir, names, &map);
    ASSERT_LE(map.directoryEnd, 4096u);
    WriteTree(dir / "fonts", files);
    const Bytes complete = ExpectGroup(original, map, Entries(names), files, "").archive;
    const Bytes oldBlock(original.begin(), original.begin() + map.directoryEnd);
    const Bytes newBlock(complete.begin(), complete.begin() + map.directoryEnd);

    RunOptions options;
    options.workingDir = dir.Path().string();
    options.discardOutput = true;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProcess(Target().Command({"/p", "game.erf", "fonts"}), options).exitCode, 0);
    const auto fullRun = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(20261215);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
        ChildProcess child(Target().Command({"/p", "game.erf", "fonts"}), options);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (fullRun.count() + 1)));
        child.Kill(SIGKILL);
        child.Wait();

        const Bytes now = ReadFileBytes(dir / "game.erf");
        ASSERT_GE(now.size(), original.size());
        const Bytes block(now.begin(), now.begin() + map.directoryEnd);
        const bool isOld = block == oldBlock, isNew = block == newBlock;
        ASSERT_TRUE(isOld || isNew) << "round " << round;
        sawOld += isOld;
        sawNew += isNew;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::uint64_t offset = LoadLe32(&now[map.LocationRecordAt(i)]);
            const std::uint64_t size = LoadLe32(&now[map.LocationRecordAt(i) + 4]);
            ASSERT_LE(offset + size, now.size()) << "round " << round << " entry " << i;
        }
        if (isNew) EXPECT_TRUE(now == complete) << "round " << round;
        else EXPECT_TRUE(std::equal(original.begin(), original.end(), now.begin())) << "round " << round;
    }
    std::printf("[ killed ] %d runs left the old directory, %d the new one (full run %lld us)\n", sawOld, sawNew,
                static_cast<long long>(fullRun.count()));
}

}  // namespace
