// tests/unit/apply_choice_test.cpp: the paths one use touches, and the order of the steps against a
// platform that records every call.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apply_choice.h"
#include "cp1251.h"
#include "messages_cp1251.h"

namespace {

// Tests how one use of the switcher becomes paths, and then a sequence of platform actions.
// DeriveChoicePaths is fed a table of executable locations, once per separator. The other tests
// run ApplyChoice against RecordingPlatform, which does no file work: it logs actions as strings
// in calls and answers size and listing queries from files. Fake copies leave that map unchanged,
// so a test fills it beforehand with the state the copies would have left, then sets copyResults,
// stuckLinks or patcherStatus, or damages files, to provoke a failure. The log is compared as
// text, so order and repetition count.
std::string WithSeparator(std::string path, char separator) {
    // The path came in by value, so the caller's string stays as it was. Going byte by byte is
    // fine for UTF-8 names, because the bytes of a multibyte letter are all above 0x7F and can't
    // equal a backslash.
    for (char& c : path)
        if (c == '\\') c = separator;
    return path;
}

// One executable location and what must be derived from it. Gender and resolution are plain ints
// cast to the enums: 0 expects the male table and the 800 set, anything else the female table and
// the 1024 set.
struct DerivationCase {
    const char* what;
    const char* ownPath;
    int gender, resolution;
    const char* game;  // G, or null when the switcher must refuse
};

// The game folder is what precedes the last two components, which must be Translation and
// langtoggle.exe in any letter case. It carries no trailing separator: at a drive's root it is
// "C:", so the talk table becomes "C:\dialog.tlk".
TEST(DeriveChoicePaths, EveryPathIsTheGameFolderPlusAFixedTail) {
    const DerivationCase cases[] = {
        {"typical", "C:\\Games\\Savro\\Translation\\langtoggle.exe", 0, 0, "C:\\Games\\Savro"},
        {"letters of any script", "C:\\Игры\\Παιχνίδι 游戏\\Translation\\langtoggle.exe", 1, 0,
         "C:\\Игры\\Παιχνίδι 游戏"},
        {"spaces", "C:\\Program Files\\SAVRO II\\Translation\\langtoggle.exe", 1, 1, "C:\\Program Files\\SAVRO II"},
        {"game folder holds TexturePacks", "D:\\TexturePacks\\Game\\Translation\\langtoggle.exe", 0, 1,
         "D:\\TexturePacks\\Game"},
        {"game folder holds langtoggle.exe", "E:\\langtoggle.exe\\Translation\\langtoggle.exe", 1, 0,
         "E:\\langtoggle.exe"},
        {"other letter case", "C:\\Game\\translation\\LANGTOGGLE.EXE", 1, 1, "C:\\Game"},
        {"game at a drive's root", "C:\\Translation\\langtoggle.exe", 0, 0, "C:"},
        {"renamed executable", "C:\\Game\\Translation\\langtoggle (2).exe", 0, 0, nullptr},
        {"not in Translation", "C:\\Game\\langtoggle.exe", 0, 0, nullptr},
        {"folder merely ending in Translation", "C:\\Game\\MyTranslation\\langtoggle.exe", 0, 0, nullptr},
        {"short 8.3 path", "C:\\GAMES\\SAVROI~1\\TRANSL~1\\LANGTO~1.EXE", 0, 0, nullptr},
        {"too short", "langtoggle.exe", 0, 0, nullptr},
        {"empty", "", 0, 0, nullptr},
    };
    // The table is written with backslashes and run again with slashes, so "C:\Game" is also
    // expected as "C:/Game".
    for (char separator : {'\\', '/'}) {
        for (const DerivationCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with " + separator);
            const std::optional<ChoicePaths> paths =
                DeriveChoicePaths(static_cast<Gender>(c.gender), static_cast<Resolution>(c.resolution),
                                  WithSeparator(c.ownPath, separator), separator);
            // A null game expects an empty optional, and the loop must move on here because there
            // are no paths to look into.
            if (!c.game) {
                EXPECT_FALSE(paths.has_value());
                continue;
            }
            // ASSERT, not EXPECT: the lines below dereference the optional, which is undefined
            // when it is empty.
            ASSERT_TRUE(paths.has_value());
            const std::string g = WithSeparator(c.game, separator);
            // Tails are spelled with backslashes too and converted along with the folder, so one
            // expectation serves both separators.
            const auto at = [&](const std::string& tail) { return g + WithSeparator(tail, separator); };
            EXPECT_EQ(paths->talkTableSource, at(c.gender ? "\\Translation\\dialog_russian_female.tlk"
                                                          : "\\Translation\\dialog_russian_male.tlk"));
            EXPECT_EQ(paths->talkTable, at("\\dialog.tlk"));
            EXPECT_EQ(paths->textureSet, at(c.resolution ? "\\Translation\\TexturePacks1024"
                                                         : "\\Translation\\TexturePacks800"));
            // The source is a mask inside the set, such as
            // "C:\Game\Translation\TexturePacks800\*.*", so the folder's contents are copied and
            // not the folder itself.
            EXPECT_EQ(paths->textureSetSource, paths->textureSet + separator + "*.*");
            EXPECT_EQ(paths->texturePacks, at("\\TexturePacks"));
            EXPECT_EQ(paths->patcher, at("\\TexturePacks\\pakmendi.exe"));
            EXPECT_EQ(paths->fontFolder, at("\\TexturePacks\\Fonts"));
        }
    }
}

// Records every action in order; answers the checks after each copy from `files` (path -> size), the state
// the copies left.
class RecordingPlatform : public Platform {
public:
    // Answers by order of call: the first is for the talk table, the second for the texture set.
    std::vector<bool> copyResults = {true, true};
    int patcherStatus = 0;
    // Keys are matched exactly, letter case included, and no action of this fake adds or removes
    // one.
    std::map<std::string, std::uint64_t> files;
    std::set<std::string> stuckLinks;  // links that cannot be removed
    // Holds actions only. FileSize and FilesUnder leave no entry, so the number and order of the
    // checks are free to change without breaking a test.
    std::vector<std::string> calls;

    char Separator() const override { return '\\'; }
    bool CopyPath(const std::string& from, const std::string& to) override {
        calls.push_back("copy " + from + " -> " + to);
        // The call is logged before it is answered. A copy beyond the prepared results makes at()
        // throw, which fails the test instead of inventing an answer.
        return copyResults.at(copies++);
    }
    void DeletePath(const std::string& path) override { calls.push_back("delete " + path); }
    bool RemoveLink(const std::string& path) override {
        calls.push_back("unlink " + path);
        // The attempt is logged even when the link stays; a path not listed as stuck counts as
        // removed, whether or not files holds it.
        return stuckLinks.count(path) == 0;
    }
    void SetCurrentDir(const std::string& path) override { calls.push_back("cd " + path); }
    int RunPatcher(const std::vector<std::string>& arguments) override {
        std::string call = "run";
        // Arguments are joined with single spaces, giving one line to compare, such as kRun.
        for (const std::string& argument : arguments) call += " " + argument;
        calls.push_back(call);
        return patcherStatus;
    }
    std::optional<std::uint64_t> FileSize(const std::string& path) override {
        const auto file = files.find(path);
        // An absent file gives nullopt, while a present empty one gives 0; the case of the missing
        // empty file depends on this difference.
        return file == files.end() ? std::nullopt : std::optional<std::uint64_t>(file->second);
    }
    std::optional<std::vector<FileUnder>> FilesUnder(const std::string& folder) override {
        std::vector<FileUnder> under;
        // The separator is part of the prefix, so a sibling folder whose name merely starts the
        // same does not match. Deeper files are included with relative paths: under the 1024 set,
        // the large font is listed as "fonts\big\fnt_large".
        for (const auto& [path, size] : files)
            if (path.rfind(folder + '\\', 0) == 0) under.push_back({path.substr(folder.size() + 1), size});
        if (under.empty()) return std::nullopt;  // a missing folder, as far as this fake knows
        return under;
    }
    // The program's texts are CP1251 while the expected strings here are UTF-8, so the text is
    // converted before it is logged.
    void ShowMessage(const char* text) override { calls.push_back("message " + Cp1251ToUtf8(text)); }

private:
    // Index of the next copy result. It is never reset, so each case needs a platform of its own.
    std::size_t copies = 0;
};

// The expected log lines carry the prefix that RecordingPlatform puts before each action, and
// assume the game in G:, the female talk table and the 1024 set.
const std::string kMessage1 = "message Ошибка при замене файла \"Dialog.tlk\".\nПереустановите русификатор.";
const std::string kMessage2 = "message Ошибка при заменен шрифтов.\nПереустановите русификатор.";
const std::string kCopyTalk = "copy G:\\Translation\\dialog_russian_female.tlk -> G:\\dialog.tlk";
const std::string kUnlinks[] = {"unlink G:\\TexturePacks\\pakmendi.exe", "unlink G:\\TexturePacks\\Fonts"};
const std::string kCopySet = "copy G:\\Translation\\TexturePacks1024\\*.* -> G:\\TexturePacks";
// Must come before kRun, whose patcher, archive and font folder are named relative to the current
// folder.
const std::string kCd = "cd G:\\TexturePacks";
const std::string kRun = "run pakmendi.exe /p qelt_tex_gui.erf fonts";
const std::string kDeletes[] = {"delete G:\\TexturePacks\\pakmendi.exe", "delete G:\\TexturePacks\\Fonts"};

// What a use of the female talk table and the 1024 set finds once both copies have brought everything.
std::map<std::string, std::uint64_t> AllArrived() {
    // Each source has a counterpart of equal size at its destination. The sizes themselves are
    // arbitrary; only their equality matters. The .erf has no source in the set, since it belongs
    // to the game.
    return {{"G:\\Translation\\dialog_russian_female.tlk", 310},
            {"G:\\dialog.tlk", 310},
            {"G:\\Translation\\TexturePacks1024\\pakmendi.exe", 900},
            {"G:\\Translation\\TexturePacks1024\\fonts\\fnt_small", 120},
            {"G:\\Translation\\TexturePacks1024\\fonts\\big\\fnt_large", 170},
            {"G:\\Translation\\TexturePacks1024\\gui1024.ini", 0},
            {"G:\\TexturePacks\\pakmendi.exe", 900},
            {"G:\\TexturePacks\\fonts\\fnt_small", 120},
            {"G:\\TexturePacks\\fonts\\big\\fnt_large", 170},
            {"G:\\TexturePacks\\gui1024.ini", 0},
            {"G:\\TexturePacks\\qelt_tex_gui.erf", 5000}};
}

// The two flags become copyResults in this order, and calls is the complete log expected.
struct StepCase {
    const char* what;
    bool talkCopied, setCopied;
    int patcherStatus;
    std::vector<std::string> calls;
};

// A failed step adds its message right after itself and does not stop the later ones. Message 2
// covers both the set copy and the patcher, so when both fail it appears after the copy and not
// again after the run.
TEST(ApplyChoice, RunsEverySixStepsInOrderAndShowsEachFailureOnce) {
    const StepCase cases[] = {
        {"all well", true, true, 0,
         {kCopyTalk, kUnlinks[0], kUnlinks[1], kCopySet, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"talk table not copied", false, true, 0,
         {kCopyTalk, kMessage1, kUnlinks[0], kUnlinks[1], kCopySet, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"texture set not copied", true, false, 0,
         {kCopyTalk, kUnlinks[0], kUnlinks[1], kCopySet, kMessage2, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"both copies fail", false, false, 0,
         {kCopyTalk, kMessage1, kUnlinks[0], kUnlinks[1], kCopySet, kMessage2, kCd, kRun, kDeletes[0],
          kDeletes[1]}},
        {"patcher fails", true, true, 255,
         {kCopyTalk, kUnlinks[0], kUnlinks[1], kCopySet, kCd, kRun, kMessage2, kDeletes[0], kDeletes[1]}},
        {"patcher not started", true, true, -1,
         {kCopyTalk, kUnlinks[0], kUnlinks[1], kCopySet, kCd, kRun, kMessage2, kDeletes[0], kDeletes[1]}},
        {"set copy and patcher fail: one message", true, false, -1,
         {kCopyTalk, kUnlinks[0], kUnlinks[1], kCopySet, kMessage2, kCd, kRun, kDeletes[0], kDeletes[1]}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        // The files look complete even where a copy reports failure, so a message in these cases
        // comes from the returned result or the patcher's status alone.
        platform.files = AllArrived();
        platform.copyResults = {c.talkCopied, c.setCopied};
        platform.patcherStatus = c.patcherStatus;
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        EXPECT_EQ(platform.calls, c.calls);
    }
}

// A link in place of the patcher or the fonts that will not go: the set is not copied through it.
TEST(ApplyChoice, ALinkThatStaysKeepsTheTextureSetFromBeingCopied) {
    // Whichever link stays, both removals are tried. Message 2 then takes the place of the set
    // copy, and the patcher and the deletions still follow.
    for (const char* link : {"G:\\TexturePacks\\pakmendi.exe", "G:\\TexturePacks\\Fonts"}) {
        SCOPED_TRACE(link);
        RecordingPlatform platform;
        platform.files = AllArrived();
        platform.stuckLinks = {link};
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(platform.calls, (std::vector<std::string>{kCopyTalk, kUnlinks[0], kUnlinks[1], kMessage2, kCd, kRun,
                                                            kDeletes[0], kDeletes[1]}));
    }
}

// The spoil function damages a complete set of files before the run. It is a plain function
// pointer, so the lambdas in the table can't capture anything.
struct ShortfallCase {
    const char* what;
    void (*spoil)(std::map<std::string, std::uint64_t>&);
    int patcherStatus;
    std::vector<std::string> messages;
};

// A copy that reports success is believed only when what it had to bring is there, at its size.
TEST(ApplyChoice, ACopyThatFellShortIsReportedLikeAFailedOne) {
    using Files = std::map<std::string, std::uint64_t>;
    // Both copies report success throughout, so message 1 and, apart from the last case, message 2
    // come only from comparing files. Extra files at the destination are no fault.
    const ShortfallCase cases[] = {
        {"everything arrived, and more was there already", [](Files& f) { f["G:\\TexturePacks\\old.tex"] = 4; }, 0,
         {}},
        {"dialog.tlk missing", [](Files& f) { f.erase("G:\\dialog.tlk"); }, 0, {kMessage1}},
        {"dialog.tlk of another size", [](Files& f) { f["G:\\dialog.tlk"] = 280; }, 0, {kMessage1}},
        {"a font missing", [](Files& f) { f.erase("G:\\TexturePacks\\fonts\\fnt_small"); }, 0, {kMessage2}},
        {"a font deeper down missing", [](Files& f) { f.erase("G:\\TexturePacks\\fonts\\big\\fnt_large"); }, 0,
         {kMessage2}},
        {"an empty file missing", [](Files& f) { f.erase("G:\\TexturePacks\\gui1024.ini"); }, 0, {kMessage2}},
        {"the patcher cut short", [](Files& f) { f["G:\\TexturePacks\\pakmendi.exe"] = 512; }, 0, {kMessage2}},
        {"the texture set cannot be listed",
         [](Files& f) {
             // erase returns the following iterator, so the loop never advances from an erased
             // element. With the whole source set gone, FilesUnder answers nullopt, and that must
             // be reported although the destination is intact.
             for (auto it = f.begin(); it != f.end();)
                 it = it->first.rfind("G:\\Translation\\TexturePacks1024\\", 0) == 0 ? f.erase(it) : std::next(it);
         },
         0, {kMessage2}},
        {"both fell short", [](Files& f) { f.erase("G:\\dialog.tlk"), f.erase("G:\\TexturePacks\\pakmendi.exe"); },
         0, {kMessage1, kMessage2}},
        {"fonts short and the patcher fails: message 2 once",
         [](Files& f) { f.erase("G:\\TexturePacks\\fonts\\fnt_small"); }, 255, {kMessage2}},
    };
    for (const ShortfallCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        platform.files = AllArrived();
        c.spoil(platform.files);
        platform.patcherStatus = c.patcherStatus;
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        // Only messages are compared here; the full order of steps is covered by the step test.
        std::vector<std::string> messages;
        for (const std::string& call : platform.calls)
            if (call.rfind("message ", 0) == 0) messages.push_back(call);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(platform.calls.back(), kDeletes[1]);  // every step still ran
    }
}

TEST(ApplyChoice, OutsideTheTranslationFolderItOnlySaysSo) {
    RecordingPlatform platform;
    ApplyChoice(kMale, kRes800, "C:\\Users\\me\\Downloads\\langtoggle.exe", platform);
    // Exactly one call means that nothing was copied, deleted or run. ASSERT also guards the
    // indexing below.
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(platform.calls[0], "message " + Cp1251ToUtf8(msg::kNotInTranslationFolder));
    // The line above ties the message to its constant; this one pins the actual wording, so a
    // changed text or a wrong conversion shows.
    EXPECT_EQ(platform.calls[0],
              "message Ошибка: программа должна лежать в папке \"Translation\" игры\n"
              "под именем \"langtoggle.exe\". Переустановите русификатор.");
}

}  // namespace
