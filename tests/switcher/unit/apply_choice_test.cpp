// tests/switcher/unit/apply_choice_test.cpp: the paths one use touches, and the order of the steps against a
// platform that records every call.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apply_choice.h"
#include "switcher_messages.h"

namespace {

// The tests write paths in the Windows form and convert them here, so one table serves both
// separators. Passing '\\' leaves the path unchanged.
std::string WithSeparator(std::string path, char separator) {
    for (char& c : path)
        if (c == '\\') c = separator;
    return path;
}

// One executable path and the game folder it must lead to. Both are written with backslashes and
// converted by the test, so a row never names the separator it runs with.
struct DerivationCase {
    const char* what;
    const char* ownPath;
    // Held as numbers and cast to the enums in the test: 0 expects the male talk table or the 800
    // set, 1 the female one or the 1024 set.
    int gender, resolution;
    // Written without a trailing separator, because each expected tail begins with one: "C:" plus
    // "\\dialog.tlk" gives "C:\\dialog.tlk" for a game at a drive's root.
    const char* game;  // G, or null when the switcher must refuse
};

// The game folder is what remains once "\\Translation\\langtoggle.exe" is taken off the end,
// whatever its letter case. The rows whose game folder itself contains "TexturePacks" or
// "langtoggle.exe" catch a derivation that searches from the front. The rows with a null game
// require both names whole: "MyTranslation", "langtoggle (2).exe" and the 8.3 forms do not match.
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
    // Each row runs with both separators, which shows that the derivation uses the one it is
    // handed and not a fixed backslash.
    for (char separator : {'\\', '/'}) {
        for (const DerivationCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with " + separator);
            const std::optional<ChoicePaths> paths =
                DeriveChoicePaths(static_cast<Gender>(c.gender), static_cast<Resolution>(c.resolution),
                                  WithSeparator(c.ownPath, separator), separator);
            // A refused path has no value to look into, so the row ends here, before the
            // dereferences below.
            if (!c.game) {
                EXPECT_FALSE(paths.has_value());
                continue;
            }
            // An ASSERT, because reading an empty optional below would be undefined. It leaves the
            // whole test, so the rows after a failing one do not run.
            ASSERT_TRUE(paths.has_value());
            const std::string g = WithSeparator(c.game, separator);
            // Builds an expected path from the game folder and a tail written with backslashes,
            // converting the tail to the separator of this round.
            const auto at = [&](const std::string& tail) { return g + WithSeparator(tail, separator); };
            EXPECT_EQ(paths->talkTableSource, at(c.gender ? "\\Translation\\dialog_russian_female.tlk"
                                                          : "\\Translation\\dialog_russian_male.tlk"));
            EXPECT_EQ(paths->talkTable, at("\\dialog.tlk"));
            EXPECT_EQ(paths->textureSet, at(c.resolution ? "\\Translation\\TexturePacks1024"
                                                         : "\\Translation\\TexturePacks800"));
            // The wildcard belongs to the copy's source only; textureSet stays the plain folder,
            // which is what the set's files are listed under.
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
    // Taken in the order of the calls, not by path: normally the first is the talk table's and the
    // second the texture set's. When a stuck link keeps the first copy from running, the set's
    // copy takes the first entry. A third copy would make at() throw.
    std::vector<bool> copyResults = {true, true};
    // Zero is success. The tests expect any other status, such as 255 from the patcher or -1 for
    // one that did not start, to lead to message 2.
    int patcherStatus = 0;
    // CopyPath never changes this map. A test fills it beforehand with what the copies are to have
    // left, so a copy's returned result and its actual outcome can be set independently.
    std::map<std::string, std::uint64_t> files;
    std::set<std::string> stuckLinks;  // links that cannot be removed
    bool linkInTheSetsWay = false;     // one that cannot be removed, where the set's copy writes
    bool currentDirSet = true;
    // Kept out of `calls` and checked on its own; it stays empty when RunPatcher was not called.
    std::string shippedPatcher;  // what the patcher run was to be compared with
    // Rights: an administrator's, the folders the system would not let this run write, whether it can ask for
    // more, the folders others could change, whether the player accepts the prompt.
    bool administrator = false;
    // Matched as exact strings, so a folder must be spelled as the switcher asks for it: the game
    // folder at the drive's root is "G:\\" with its backslash, while "G:\\TexturePacks" has none.
    std::set<std::string> refused;
    bool canAsk = true;
    // Holds files as well as folders: the rights test also lists the switcher's executable and the
    // set's patcher here.
    std::set<std::string> othersCanChange;
    bool promptAccepted = true;
    // Only actions and messages are logged. The questions about rights, sizes and folder contents
    // leave no entry, so the expected lists do not fix when or how often those are asked.
    std::vector<std::string> calls;

    // Fixed, not the host's own, so the expected strings hold wherever the tests are built.
    char Separator() const override { return '\\'; }
    bool CopyPath(const std::string& from, const std::string& to) override {
        calls.push_back("copy " + from + " -> " + to);
        // The counter moves on with every call, successful or not, which ties each result to the
        // position of its copy.
        return copyResults.at(copies++);
    }
    void DeletePath(const std::string& path) override { calls.push_back("delete " + path); }
    bool RemoveLink(const std::string& path) override {
        calls.push_back("unlink " + path);
        // True also where there was no link at all: only a link that stays counts as a failure.
        return stuckLinks.count(path) == 0;
    }
    bool RemoveLinksInTheWay(const std::string& folder, const std::string& destination) override {
        calls.push_back("unlink under " + destination + " for " + folder);
        return !linkInTheSetsWay;
    }
    bool SetCurrentDir(const std::string& path) override {
        calls.push_back("cd " + path);
        return currentDirSet;
    }
    // Joins the arguments into one log entry, to be compared with kRun.
    int RunPatcher(const std::vector<std::string>& arguments, const std::string& shipped) override {
        std::string call = "run";
        for (const std::string& argument : arguments) call += " " + argument;
        calls.push_back(call);
        shippedPatcher = shipped;
        return patcherStatus;
    }
    bool RunsAsAdministrator() override { return administrator; }
    bool WriteRefused(const std::string& folder) override { return refused.count(folder) > 0; }
    bool CanAskForAdministratorRights() override { return canAsk; }
    bool OnlyAdministratorsCanChange(const std::string& folder) override { return othersCanChange.count(folder) == 0; }
    bool ApplyAsAdministrator(Gender gender, Resolution resolution) override {
        // The enums are logged as their numbers, so female and 1024 read "1 1".
        calls.push_back("as administrator " + std::to_string(gender) + " " + std::to_string(resolution));
        return promptAccepted;
    }
    // A missing file gives nullopt and an empty one gives 0. The case of the missing empty file
    // depends on that difference.
    std::optional<std::uint64_t> FileSize(const std::string& path) override {
        const auto file = files.find(path);
        return file == files.end() ? std::nullopt : std::optional<std::uint64_t>(file->second);
    }
    // Lists the files at any depth with paths relative to the folder: under "G:\\TexturePacks",
    // "G:\\TexturePacks\\fonts\\fnt_small" becomes "fonts\\fnt_small". The separator added to the
    // prefix keeps out a neighbour whose name merely begins the same way, such as
    // "G:\\TexturePacks2".
    std::optional<std::vector<FileUnder>> FilesUnder(const std::string& folder) override {
        std::vector<FileUnder> under;
        for (const auto& [path, size] : files)
            if (path.rfind(folder + '\\', 0) == 0) under.push_back({path.substr(folder.size() + 1), size});
        if (under.empty()) return std::nullopt;  // a missing folder, as far as this fake knows
        return under;
    }
    void ShowMessage(const char* text) override { calls.push_back("message " + OneLine(text)); }

private:
    // Counts the calls of CopyPath. Each case needs a new platform so that this starts again at 0.
    std::size_t copies = 0;
};

// Message 1 stands for the talk table alone. Message 2 is shared by the texture set's copy, the
// change of folder and the patcher, which is why it must not appear twice in one use.
const std::string kBox1 = "message " + kMessage1;
const std::string kBox2 = "message " + kMessage2;
// Comes before the copy, so that the copy writes a file at this place and not through a link to
// somewhere else.
const std::string kUnlinkTalk = "unlink G:\\dialog.tlk";
const std::string kCopyTalk = "copy G:\\Translation\\dialog_russian_female.tlk -> G:\\dialog.tlk";
// In the order expected before the set's copy: the patcher, the font folder, then whatever else
// lies where the set will write. The stuck link cases rely on these indexes.
const std::string kUnlinks[] = {"unlink G:\\TexturePacks\\pakmendi.exe", "unlink G:\\TexturePacks\\Fonts",
                                "unlink under G:\\TexturePacks for G:\\Translation\\TexturePacks1024"};
const std::string kCopySet = "copy G:\\Translation\\TexturePacks1024\\*.* -> G:\\TexturePacks";
const std::string kCd = "cd G:\\TexturePacks";
// The patcher, the archive and the font folder are all named relative to the current folder, so
// this entry must follow kCd.
const std::string kRun = "run pakmendi.exe /p qelt_tex_gui.erf fonts";
// Expected at the end of each run that gets as far as the copies, whether or not a step before
// them failed.
const std::string kDeletes[] = {"delete G:\\TexturePacks\\pakmendi.exe", "delete G:\\TexturePacks\\Fonts"};

// What a use of the female talk table and the 1024 set finds once both copies have brought everything.
std::map<std::string, std::uint64_t> AllArrived() {
    // Each file of the set appears twice, in the set and in TexturePacks, with equal sizes. The
    // archive qelt_tex_gui.erf is in TexturePacks only, as no copy brings it. The map is returned
    // by value, so a case can spoil its own without touching the next one's.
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

struct StepCase {
    const char* what;
    // In the order of the steps: the result of the first copy, of the second, and of making
    // TexturePacks current.
    bool talkCopied, setCopied, currentDirSet;
    int patcherStatus;
    std::vector<std::string> calls;
};

// A failure does not stop the steps after it, and its message comes directly after the step that
// failed. Where the set's copy and the patcher both fail, message 2 follows the copy and is not
// repeated after the run. The one step left out is the patcher's, when TexturePacks could not be
// made current.
TEST(ApplyChoice, RunsEverySixStepsInOrderAndShowsEachFailureOnce) {
    const StepCase cases[] = {
        {"all well", true, true, true, 0,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kCd, kRun, kDeletes[0],
          kDeletes[1]}},
        {"talk table not copied", false, true, true, 0,
         {kUnlinkTalk, kCopyTalk, kBox1, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kCd, kRun, kDeletes[0],
          kDeletes[1]}},
        {"texture set not copied", true, false, true, 0,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kBox2, kCd, kRun, kDeletes[0],
          kDeletes[1]}},
        {"both copies fail", false, false, true, 0,
         {kUnlinkTalk, kCopyTalk, kBox1, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kBox2, kCd, kRun,
          kDeletes[0], kDeletes[1]}},
        {"patcher fails", true, true, true, 255,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kCd, kRun, kBox2, kDeletes[0],
          kDeletes[1]}},
        {"patcher not started", true, true, true, -1,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kCd, kRun, kBox2, kDeletes[0],
          kDeletes[1]}},
        {"set copy and patcher fail: one message", true, false, true, -1,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kBox2, kCd, kRun, kDeletes[0],
          kDeletes[1]}},
        // Anywhere else "pakmendi.exe" would be whatever lies in the folder the switcher was started from.
        {"TexturePacks not made current: no patcher", true, true, false, 0,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kCd, kBox2, kDeletes[0],
          kDeletes[1]}},
        {"set not copied, TexturePacks not made current: one message", true, false, false, 0,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kBox2, kCd, kDeletes[0],
          kDeletes[1]}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        // The files are complete even where a copy is to report failure, so the message can come
        // only from the returned result and not from the check of sizes.
        platform.files = AllArrived();
        platform.copyResults = {c.talkCopied, c.setCopied};
        platform.currentDirSet = c.currentDirSet;
        platform.patcherStatus = c.patcherStatus;
        // The path puts the game at the drive's root, so G is "G:" and the expected entries begin
        // with "G:\\".
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        // Compares the whole log, so an extra call, a missing one or two in the wrong order each
        // fail the case.
        EXPECT_EQ(platform.calls, c.calls);
        // Started only as the chosen set's own patcher: the copy is compared with it first.
        if (std::find(c.calls.begin(), c.calls.end(), kRun) != c.calls.end()) {
            EXPECT_EQ(platform.shippedPatcher, "G:\\Translation\\TexturePacks1024\\pakmendi.exe");
        }
    }
}

struct StuckLinkCase {
    const char* what;
    std::set<std::string> stuckLinks;
    bool linkInTheSetsWay;
    std::vector<std::string> calls;
};

// A link where a copy writes that will not go: that copy does not run, its message shows, and no patcher
// runs through a link that stayed in its place.
TEST(ApplyChoice, ALinkThatStaysKeepsItsCopyFromRunning) {
    // When the patcher's link stays, Fonts is still unlinked, but the search under TexturePacks
    // and the set's copy are left out, and the patcher does not run. When Fonts stays, the
    // patcher's own place is clear, so it does run. A stuck dialog.tlk affects only the talk
    // table's copy. The deletions follow in each case.
    const StuckLinkCase cases[] = {
        {"dialog.tlk", {"G:\\dialog.tlk"}, false,
         {kUnlinkTalk, kBox1, kUnlinks[0], kUnlinks[1], kUnlinks[2], kCopySet, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"the patcher", {"G:\\TexturePacks\\pakmendi.exe"}, false,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kBox2, kCd, kDeletes[0], kDeletes[1]}},
        {"Fonts", {"G:\\TexturePacks\\Fonts"}, false,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kBox2, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"where the set goes", {}, true,
         {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2], kBox2, kCd, kRun, kDeletes[0],
          kDeletes[1]}},
    };
    for (const StuckLinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        // Both copies would succeed and pass their check here, so each message in the log is due
        // to the link alone.
        platform.files = AllArrived();
        platform.stuckLinks = c.stuckLinks;
        platform.linkInTheSetsWay = c.linkInTheSetsWay;
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        EXPECT_EQ(platform.calls, c.calls);
    }
}

struct ShortfallCase {
    const char* what;
    // Changes the complete set of files in place. A plain function pointer is enough because the
    // lambdas capture nothing.
    void (*spoil)(std::map<std::string, std::uint64_t>&);
    int patcherStatus;
    // Only the message entries of the log, in order; the other calls are not compared in this
    // test.
    std::vector<std::string> messages;
};

// A copy that reports success is believed only when what it had to bring is there, at its size.
TEST(ApplyChoice, ACopyThatFellShortIsReportedLikeAFailedOne) {
    using Files = std::map<std::string, std::uint64_t>;
    // The check goes from the set to TexturePacks: old.tex, which the set does not have, is no
    // fault, while each file of the set must be there at its size. So 512 bytes of the patcher's
    // 900 count as a failure, and so does dialog.tlk with 280 instead of 310.
    const ShortfallCase cases[] = {
        {"everything arrived, and more was there already", [](Files& f) { f["G:\\TexturePacks\\old.tex"] = 4; }, 0,
         {}},
        {"dialog.tlk missing", [](Files& f) { f.erase("G:\\dialog.tlk"); }, 0, {kBox1}},
        {"dialog.tlk of another size", [](Files& f) { f["G:\\dialog.tlk"] = 280; }, 0, {kBox1}},
        {"a font missing", [](Files& f) { f.erase("G:\\TexturePacks\\fonts\\fnt_small"); }, 0, {kBox2}},
        {"a font deeper down missing", [](Files& f) { f.erase("G:\\TexturePacks\\fonts\\big\\fnt_large"); }, 0,
         {kBox2}},
        {"an empty file missing", [](Files& f) { f.erase("G:\\TexturePacks\\gui1024.ini"); }, 0, {kBox2}},
        {"the patcher cut short", [](Files& f) { f["G:\\TexturePacks\\pakmendi.exe"] = 512; }, 0, {kBox2}},
        {"the texture set cannot be listed",
         [](Files& f) {
             // Removes the source side and leaves TexturePacks complete. FilesUnder then returns
             // nullopt, and a set that cannot be listed must count as not copied. Taking the
             // iterator that erase returns keeps the loop valid while it removes entries.
             for (auto it = f.begin(); it != f.end();)
                 it = it->first.rfind("G:\\Translation\\TexturePacks1024\\", 0) == 0 ? f.erase(it) : std::next(it);
         },
         0, {kBox2}},
        {"both fell short", [](Files& f) { f.erase("G:\\dialog.tlk"), f.erase("G:\\TexturePacks\\pakmendi.exe"); },
         0, {kBox1, kBox2}},
        {"fonts short and the patcher fails: message 2 once",
         [](Files& f) { f.erase("G:\\TexturePacks\\fonts\\fnt_small"); }, 255, {kBox2}},
    };
    for (const ShortfallCase& c : cases) {
        SCOPED_TRACE(c.what);
        // copyResults keeps its default of two successes, so a message about a copy can come only
        // from the check afterwards.
        RecordingPlatform platform;
        platform.files = AllArrived();
        c.spoil(platform.files);
        platform.patcherStatus = c.patcherStatus;
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        std::vector<std::string> messages;
        for (const std::string& call : platform.calls)
            if (call.rfind("message ", 0) == 0) messages.push_back(call);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(platform.calls.back(), kDeletes[1]);  // every step still ran
    }
}

// The platform has no files and the path is not in a Translation folder: the refusal must be the
// one entry in the log, with no link removed, nothing copied and nothing deleted.
TEST(ApplyChoice, OutsideTheTranslationFolderItOnlySaysSo) {
    RecordingPlatform platform;
    ApplyChoice(kMale, kRes800, "C:\\Users\\me\\Downloads\\langtoggle.exe", platform);
    // Fatal, because the lines below read the first entry.
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(platform.calls[0], "message " + kRefusal);
    EXPECT_EQ(platform.calls[0],
              "message Ошибка: программа должна лежать в папке \"Translation\" игры|"
              "под именем \"langtoggle.exe\". Переустановите русификатор.");
}

// Run with the player's own rights, the switcher asks for an administrator's only where the system refuses
// him a write it needs, and only where the game's folders are the administrators' own; already an
// administrator, or where no prompt exists (XP), it goes on as it always did.
TEST(ApplyChoice, AsksForAdministratorRightsOnlyWhereNeededAndOnlyWhereOthersCannotChangeTheGame) {
    // The full run without a prompt, the same sequence as "all well" above. It is also expected
    // where writes are refused but the switcher is an administrator already or cannot ask.
    const std::vector<std::string> asToday = {kUnlinkTalk, kCopyTalk, kUnlinks[0], kUnlinks[1], kUnlinks[2],
                                              kCopySet,    kCd,       kRun,        kDeletes[0], kDeletes[1]};
    // The whole log when the prompt is accepted: the work is handed over, so this process must not
    // unlink, copy or delete anything itself.
    const std::string elevated = "as administrator 1 1";
    const std::string others = "message " + OneLine(msg::kOthersCanChangeTheGame);
    const std::string declined = "message " + OneLine(msg::kRightsDeclined);
    const struct {
        const char* what;
        bool administrator;
        std::set<std::string> refused;
        bool canAsk;
        std::set<std::string> othersCanChange;
        bool promptAccepted;
        std::vector<std::string> calls;
    } cases[] = {
        {"the player's own folder", false, {}, true, {}, true, asToday},
        {"the player's own folder, others may change it too", false, {}, true, {"G:\\", "G:\\TexturePacks"}, true,
         asToday},
        {"already an administrator", true, {"G:\\", "G:\\TexturePacks"}, true, {}, true, asToday},
        {"XP's limited account: no prompt", false, {"G:\\"}, false, {}, true, asToday},
        {"under Program Files", false, {"G:\\", "G:\\TexturePacks"}, true, {}, true, {elevated}},
        {"only TexturePacks refused", false, {"G:\\TexturePacks"}, true, {}, true, {elevated}},
        {"the prompt declined", false, {"G:\\"}, true, {}, false, {elevated, declined}},
        {"refused, and others may change the game folder", false, {"G:\\"}, true, {"G:\\"}, true, {others}},
        {"refused, and others may change Translation", false, {"G:\\"}, true, {"G:\\Translation"}, true, {others}},
        {"refused, and others may change TexturePacks", false, {"G:\\"}, true, {"G:\\TexturePacks"}, true, {others}},
        {"refused, and others may change the switcher itself", false, {"G:\\"}, true,
         {"G:\\Translation\\langtoggle.exe"}, true, {others}},
        {"refused, and others may change the set's patcher", false, {"G:\\"}, true,
         {"G:\\Translation\\TexturePacks1024\\pakmendi.exe"}, true, {others}},
    };
    // One refused folder is enough to ask. Each of the five places that others might change is
    // enough to prevent it, and then the log holds the message alone, with no prompt before it.
    // Without a refusal those places do not matter, as the second case shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        platform.files = AllArrived();
        platform.administrator = c.administrator;
        // This only answers WriteRefused; the fake's copies still succeed, which is why an
        // administrator with refused folders completes the normal run.
        platform.refused = c.refused;
        platform.canAsk = c.canAsk;
        platform.othersCanChange = c.othersCanChange;
        platform.promptAccepted = c.promptAccepted;
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        EXPECT_EQ(platform.calls, c.calls);
    }
}

// The texts the player reads, spelled out once here; every other test takes them from the program's header.
TEST(SwitcherMessages, ReadAsThePlayerSeesThem) {
    EXPECT_EQ(kMessage1, "Ошибка при замене файла \"Dialog.tlk\".|Переустановите русификатор.");
    EXPECT_EQ(kMessage2, "Ошибка при заменен шрифтов.|Переустановите русификатор.");
    // These go through OneLine here, while kMessage1 and kMessage2 are compared directly, being
    // already in the one-line form that the log uses.
    EXPECT_EQ(OneLine(msg::kUnexpectedFailure),
              "Внутренняя ошибка: выбор мог установиться не полностью.|Запустите программу ещё раз.");
    EXPECT_EQ(OneLine(msg::kRightsDeclined), "Для записи в папку игры нужны права администратора.|"
                                             "Без них выбор не установлен; ничего не изменено.");
    EXPECT_EQ(OneLine(msg::kOthersCanChangeTheGame),
              "Для записи в папку игры нужны права администратора, но её могут менять и другие пользователи.|"
              "С правами администратора программа там работать не будет; ничего не изменено.");
}

}  // namespace
