// tests/backup/sha256_test.cpp: the backup program's SHA-256 against the standard test vectors, through
// sha256_probe: natively (libcrypto) and, with a launcher, the Windows build under Wine (the CryptoAPI), where
// the backup program without a provider is tried too.
//   sha256_tests --program=sha256_probe [--backup=gamebackup] [--launcher=wine.sh]
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_tree.h"
#include "payload_layout.h"
#include "process.h"
#include "target.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(Sha256, StandardVectorsInWholeAndUnevenPieces) {
    const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string kTwoBlocks = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    const std::string kMillion = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    const std::string kLong = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const struct {
        const char* what;
        std::string unit;
        int repeat;
        std::vector<std::string> pieces;
        std::string digest;
    } cases[] = {
        {"the empty message", "a", 0, {"1"}, kEmpty},
        {"abc whole", "abc", 1, {"3"}, kAbc},
        {"abc a byte at a time, empty adds between", "abc", 1, {"1", "0"}, kAbc},
        {"448 bits whole: the length spills into a second block", kLong, 1, {"56"}, kTwoBlocks},
        {"448 bits in pieces across the block's end", kLong, 1, {"55", "0", "1"}, kTwoBlocks},
        {"a million a's in 64-byte blocks", "a", 1000000, {"64"}, kMillion},
        {"a million a's in uneven pieces", "a", 1000000, {"1", "63", "65", "0", "4095", "100003"}, kMillion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {c.unit, std::to_string(c.repeat)};
        args.insert(args.end(), c.pieces.begin(), c.pieces.end());
        const RunResult run = RunProcess(Target().Command(args));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, Target().Text(c.digest + "\n"));
    }
}

// Wine's provider kept from loading, as on a Windows older than XP SP3: no digest is made up. The probe says
// why; the backup program stops before it changes anything, with its status for a failed install and the
// reason. libcrypto cannot be taken away so natively.
TEST(Sha256, WithoutAProviderNothingIsHashedAndTheBackupProgramChangesNothing) {
    if (!Target().windows) GTEST_SKIP() << "natively libcrypto is always there";
    if (Target().backup.empty()) GTEST_SKIP() << "no --backup=";
    TempDir root;
    const fs::path game = root.Path() / "game";
    const std::string stagedName = "readme.txt";
    WriteTree(game, {{layout::kGameTalkTable, Data("talk table", 300)},
                     {std::string(layout::kTexturePacks) + "/" + layout::kGuiArchive, Data("gui archive", 300)},
                     {std::string(layout::kTranslationFolder) + "/" + layout::kSetupStageNewName + "/" + stagedName,
                      Data("staged", 30)}});
    const fs::path paths = root.Path() / "paths.txt";
    WriteTree(root.Path(), {{"paths.txt", BytesOf(std::string(layout::kGameTalkTable) + "\n" + layout::kTexturePacks +
                                                  "\\" + layout::kGuiArchive + "\n" + layout::kTranslationFolder +
                                                  "\\" + stagedName + "\n")}});
    const FileTree before = ReadTree(game);
    // Run from a local copy: the emulated guest's Wine maps a large program on the shared folder with pages of
    // zeros, and the run would end there, not where the provider is missing.
    const fs::path probe = root.Path() / "sha256_probe.exe", backup = root.Path() / "gamebackup.exe";
    fs::copy_file(Target().program, probe);
    fs::copy_file(Target().backup, backup);
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"the probe", probe.string(), {"abc", "1", "3"}},
        {"gamebackup install", backup.string(), {"install", Target().Show(game.string()), Target().Show(paths.string())}},
        {"gamebackup restore", backup.string(), {"restore", Target().Show(game.string()), Target().Show(paths.string())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = {"/usr/bin/env", "WINE_EXTRA_OVERRIDES=rsaenh=d"};
        command.insert(command.end(), Target().launcher.begin(), Target().launcher.end());
        command.push_back(c.program);
        command.insert(command.end(), c.args.begin(), c.args.end());
        const RunResult run = RunProcess(command);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE((run.out + run.err).find("SHA-256"), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.out.find("ba7816bf"), std::string::npos) << run.out;
        const FileTree now = ReadTree(game);
        EXPECT_TRUE(now == before) << TreeDifferences(now, before);
    }
}

}  // namespace
