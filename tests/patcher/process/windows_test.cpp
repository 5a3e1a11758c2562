// tests/patcher/process/windows_test.cpp: what only the Windows build does: the file system's own case-blind
// names and reserved device names, the classic 260-character path limit, and paths in other scripts.
#include <iconv.h>

#include <optional>

#include "patcher_run.h"

namespace {

#define SKIP_UNLESS_WINDOWS() \
    if (!Target().windows) GTEST_SKIP() << "Windows build only"

TEST(WindowsFileSystem, FindsNamesInOtherCaseAndSkipsFoldersAndDevices) {
    SKIP_UNLESS_WINDOWS();
    TempDir dir;
    const std::vector<std::string> names = {"FNT_Big", "sub", "CON", "NUL", "AUX", "COM1", "good"};
    ArchiveSpec spec;
    spec.entries = Entries(names);
    ArchiveMap map;
    const Bytes original = BuildArchive(spec, &map);
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
    WriteTree(dir / "fonts", {{"fnt_big", Data("big", 30)}, {"good", Data("good", 12)}, {"sub/x", Data("x", 1)}});

    RunOptions options;
    options.timeoutSeconds = 30;
    const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"}, options);
    EXPECT_FALSE(result.timedOut);
    const std::string fonts = Target().Show(dir / "fonts") + "\\";
    EXPECT_EQ(result.out, Target().Text(fonts + "FNT_Big\n" + fonts + "good\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") ==
                ExpectGroup(original, map, spec.entries, {{"FNT_Big", Data("big", 30)}, {"good", Data("good", 12)}}, "")
                    .archive);
}

// Names that the system itself finds, or rewrites, beyond ASCII letter case: letters of the code page in other
// case, and a dot at the end, which the system strips. Group mode leaves them to it.
TEST(WindowsFileSystem, NamesTheSystemFoldsOrRewritesAreFoundAsItFindsThem) {
    SKIP_UNLESS_WINDOWS();
    // An upper-case word of the prefix's code page, and the host's file of it in lower case (UTF-8).
    const bool cyrillic = Target().codePage == 1251;
    const std::string letters = cyrillic ? "\xD8\xD0\xC8\xD4\xD2" : "\xC9" "CRAN";  // ШРИФТ, ÉCRAN
    const std::string lowerOnHost = cyrillic ? "\xD1\x88\xD1\x80\xD0\xB8\xD1\x84\xD1\x82" : "\xC3\xA9" "cran";
    TempDir dir;
    const std::vector<std::string> names = {letters, "traildot.", "plain", "absent"};
    ArchiveSpec spec;
    spec.entries = Entries(names);
    ArchiveMap map;
    const Bytes original = BuildArchive(spec, &map);
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
    WriteTree(dir / "fonts",
               {{lowerOnHost, Data("letters", 21)}, {"TrailDot", Data("dot", 22)}, {"PLAIN", Data("p", 23)}});

    const RunResult result = Pakmendi(dir, {"/p", "game.erf", "fonts"});
    const std::string fonts = Target().Show(dir / "fonts") + "\\";
    EXPECT_EQ(result.out, Target().Text(fonts + letters + "\n" + fonts + "traildot.\n" + fonts + "plain\n"));
    EXPECT_EQ(result.exitCode, 0);
    const std::map<std::string, Bytes> found = {
        {letters, Data("letters", 21)}, {"traildot.", Data("dot", 22)}, {"plain", Data("p", 23)}};
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") == ExpectGroup(original, map, spec.entries, found, "").archive);
}

// A relative name that makes the full path of dir exactly `length` characters long, separator included.
std::string NameForFullLength(const TempDir& dir, std::size_t length, const std::string& suffix = "") {
    const std::size_t base = Target().Show(dir.Path().string()).size() + 1;
    return std::string(length - base - suffix.size(), 'n') + suffix;
}

TEST(WindowsPaths, ArgumentsWhoseFullPathDoesNotFitAreRefusedBeforeAnythingIsOpened) {
    SKIP_UNLESS_WINDOWS();
    struct LimitCase {
        const char* what;
        std::size_t archiveLength, folderLength;  // full path lengths; the folder's without its separator
        const char* out;                          // {archive} and {folder} as given, {full} the folder's full path
        int exitCode;
    };
    const LimitCase cases[] = {
        {"archive and the entry's path at the limit", 259, 257, "{full}\\a\n", 0},
        {"folder at the limit leaves no room for a name", 100, 258, "Path too long: {full}\\a\n", 0},
        {"archive one over", 260, 100, "Path too long: {archive}\n", kFailure},
        {"folder one over once its separator is added", 100, 259, "Path too long: {folder}\n", kFailure},
        {"folder far over", 100, 400, "Path too long: {folder}\n", kFailure},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string archive = NameForFullLength(dir, c.archiveLength, ".erf");
        const std::string folder = c.folderLength > 300 ? "sub/../" + NameForFullLength(dir, c.folderLength - 7)
                                                        : NameForFullLength(dir, c.folderLength);
        ArchiveSpec spec;
        spec.entries = Entries({"a"});
        ArchiveMap map;
        const Bytes original = BuildArchive(spec, &map);
        if (archive.size() <= 255) {  // the host's limit for one name
            ASSERT_TRUE(WriteFileBytes(dir / archive, original));
        }
        if (c.folderLength <= 300) {
            WriteTree(dir / folder, {{"a", Data("a", 8)}});
        }

        const RunResult result = Pakmendi(dir, {"/p", archive, folder});
        std::string out = c.out;
        for (const auto& [word, value] : std::map<std::string, std::string>{
                 {"{archive}", archive}, {"{folder}", folder}, {"{full}", Expand("{dir}\\", dir) + folder}}) {
            const std::size_t at = out.find(word);
            if (at != std::string::npos) out.replace(at, word.size(), value);
        }
        EXPECT_EQ(result.out, Target().Text(out));
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (fs::exists(dir / archive)) {
            const bool patched = out.find("Path too long") == std::string::npos;
            EXPECT_EQ(ReadFileBytes(dir / archive).size(), original.size() + (patched ? 8 : 0));
        }
    }
}

TEST(WindowsPaths, EntryWhosePathWouldNotFitIsSkippedAndTheRunGoesOn) {
    SKIP_UNLESS_WINDOWS();
    TempDir dir;
    const std::string folder = NameForFullLength(dir, 249);  // 250 with its separator
    const std::vector<std::string> names = {"123456789", "1234567890", "ok"};
    ArchiveSpec spec;
    spec.entries = Entries(names);
    ArchiveMap map;
    const Bytes original = BuildArchive(spec, &map);
    ASSERT_TRUE(WriteFileBytes(dir / "game.erf", original));
    const std::map<std::string, Bytes> files = {{"123456789", Data("9", 9)}, {"1234567890", Data("10", 10)},
                                                {"ok", Data("ok", 2)}};
    WriteTree(dir / folder, files);

    const RunResult result = Pakmendi(dir, {"/p", "game.erf", folder});
    const std::string shown = Expand("{dir}\\", dir) + folder + "\\";
    EXPECT_EQ(result.out, Target().Text(shown + "123456789\nPath too long: " + shown + "1234567890\n" + shown + "ok\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(ReadFileBytes(dir / "game.erf") ==
                ExpectGroup(original, map, spec.entries, {{"123456789", Data("9", 9)}, {"ok", Data("ok", 2)}}, "")
                    .archive);
}

// Host text (UTF-8) in the prefix's code page, as the Windows program prints it; nothing when that code page
// cannot spell it.
std::optional<std::string> InCodePage(const std::string& utf8, int codePage) {
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t convert = ::iconv_open(name.c_str(), "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = utf8, out(utf8.size(), '\0');
    char* inAt = in.data();
    char* outAt = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const std::size_t converted = ::iconv(convert, &inAt, &inLeft, &outAt, &outLeft);
    ::iconv_close(convert);
    if (converted == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// The command line and every path travel as UTF-16; the printed paths come out in the code page, byte for
// byte what the ANSI calls gave.
TEST(WindowsPaths, FolderInOtherLettersIsPatchedAndPrintedInTheCodePage) {
    SKIP_UNLESS_WINDOWS();
    const std::string cyrillic = "\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0 \xd1\x91";  // "Игра ё"
    const std::string greek = "\xce\xa0\xce\xb1\xce\xb9\xcf\x87\xce\xbd\xce\xaf\xce\xb4\xce\xb9";  // no 1251 letters
    struct Case {
        const char* what;
        std::string game;
        std::string workingSubdir;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"current folder in Cyrillic", cyrillic, cyrillic, {"/p", "game.erf", "fonts"}},
        {"arguments in Cyrillic", cyrillic, "", {"/p", cyrillic + "/game.erf", cyrillic + "/fonts"}},
        {"arguments in Greek", greek, "", {"/p", greek + "/game.erf", greek + "/fonts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& game = c.game;
        TempDir dir;
        ArchiveSpec spec;
        spec.entries = Entries({"fnt_a", "ui"});
        ArchiveMap map;
        const Bytes original = BuildArchive(spec, &map);
        const std::map<std::string, Bytes> files = {{"fnt_a", Data("a", 70)}};
        WriteTree(dir / (game + "/fonts"), files);
        ASSERT_TRUE(WriteFileBytes(dir / (game + "/game.erf"), original));

        RunOptions options;
        options.workingDir = dir / c.workingSubdir;
        const RunResult result = RunProcess(Target().Command(c.args), options);
        const std::optional<std::string> printed =
            InCodePage(Target().Show(dir / (game + "/fonts/fnt_a")), Target().codePage);
        if (printed) {
            EXPECT_EQ(result.out, Target().Text(*printed + "\n"));
        } else {
            // Letters the code page lacks print as the system converts them; the rest stays as it was.
            const std::string shownDir = Target().Show(dir.Path().string()) + "\\";
            EXPECT_EQ(result.out.rfind(shownDir, 0), 0u) << result.out;
            EXPECT_EQ(result.out.substr(result.out.size() - 14), "\\fonts\\fnt_a\r\n") << result.out;
        }
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(ReadFileBytes(dir / (game + "/game.erf")) == ExpectGroup(original, map, spec.entries, files, "").archive);
    }
}

}  // namespace
