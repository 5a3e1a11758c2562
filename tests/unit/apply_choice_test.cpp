// tests/unit/apply_choice_test.cpp: the paths one use touches, and the order of the steps against a
// platform that records every call.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apply_choice.h"
#include "cp1251.h"
#include "messages_cp1251.h"

namespace {

std::string WithSeparator(std::string path, char separator) {
    for (char& c : path)
        if (c == '\\') c = separator;
    return path;
}

struct DerivationCase {
    const char* what;
    const char* ownPath;
    int gender, resolution;
    const char* game;  // G, or null when the switcher must refuse
};

TEST(DeriveChoicePaths, EveryPathIsTheGameFolderPlusAFixedTail) {
    const DerivationCase cases[] = {
        {"typical", "C:\\Games\\Savro\\Translation\\langtoggle.exe", 0, 0, "C:\\Games\\Savro"},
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
    for (char separator : {'\\', '/'}) {
        for (const DerivationCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with " + separator);
            const std::optional<ChoicePaths> paths =
                DeriveChoicePaths(c.gender, c.resolution, WithSeparator(c.ownPath, separator), separator);
            if (!c.game) {
                EXPECT_FALSE(paths.has_value());
                continue;
            }
            ASSERT_TRUE(paths.has_value());
            const std::string g = WithSeparator(c.game, separator);
            const auto at = [&](const std::string& tail) { return g + WithSeparator(tail, separator); };
            EXPECT_EQ(paths->talkTableSource, at(c.gender ? "\\Translation\\dialog_russian_female.tlk"
                                                          : "\\Translation\\dialog_russian_male.tlk"));
            EXPECT_EQ(paths->talkTable, at("\\dialog.tlk"));
            EXPECT_EQ(paths->textureSetSource, at(c.resolution ? "\\Translation\\TexturePacks1024\\*.*"
                                                               : "\\Translation\\TexturePacks800\\*.*"));
            EXPECT_EQ(paths->texturePacks, at("\\TexturePacks"));
            EXPECT_EQ(paths->patcher, at("\\TexturePacks\\pakmendi.exe"));
            EXPECT_EQ(paths->fontFolder, at("\\TexturePacks\\Fonts"));
        }
    }
}

class RecordingPlatform : public Platform {
public:
    std::vector<bool> copyResults = {true, true};
    int patcherStatus = 0;
    std::vector<std::string> calls;

    char Separator() const override { return '\\'; }
    bool CopyPath(const std::string& from, const std::string& to) override {
        calls.push_back("copy " + from + " -> " + to);
        return copyResults.at(copies++);
    }
    void DeletePath(const std::string& path) override { calls.push_back("delete " + path); }
    void SetCurrentDir(const std::string& path) override { calls.push_back("cd " + path); }
    int RunPatcher() override {
        calls.push_back("run pakmendi.exe /p qelt_tex_gui.erf fonts");
        return patcherStatus;
    }
    void ShowMessage(const char* text) override { calls.push_back("message " + Cp1251ToUtf8(text)); }

private:
    std::size_t copies = 0;
};

const std::string kMessage1 = "message Ошибка при замене файла \"Dialog.tlk\".\nПереустановите русификатор.";
const std::string kMessage2 = "message Ошибка при заменен шрифтов.\nПереустановите русификатор.";
const std::string kCopyTalk = "copy G:\\Translation\\dialog_russian_female.tlk -> G:\\dialog.tlk";
const std::string kCopySet = "copy G:\\Translation\\TexturePacks1024\\*.* -> G:\\TexturePacks";
const std::string kCd = "cd G:\\TexturePacks";
const std::string kRun = "run pakmendi.exe /p qelt_tex_gui.erf fonts";
const std::string kDeletes[] = {"delete G:\\TexturePacks\\pakmendi.exe", "delete G:\\TexturePacks\\Fonts"};

struct StepCase {
    const char* what;
    bool talkCopied, setCopied;
    int patcherStatus;
    std::vector<std::string> calls;
};

TEST(ApplyChoice, RunsEverySixStepsInOrderAndShowsEachFailureOnce) {
    const StepCase cases[] = {
        {"all well", true, true, 0, {kCopyTalk, kCopySet, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"talk table not copied", false, true, 0,
         {kCopyTalk, kMessage1, kCopySet, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"texture set not copied", true, false, 0,
         {kCopyTalk, kCopySet, kMessage2, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"both copies fail", false, false, 0,
         {kCopyTalk, kMessage1, kCopySet, kMessage2, kCd, kRun, kDeletes[0], kDeletes[1]}},
        {"patcher fails", true, true, 255, {kCopyTalk, kCopySet, kCd, kRun, kMessage2, kDeletes[0], kDeletes[1]}},
        {"patcher not started", true, true, -1,
         {kCopyTalk, kCopySet, kCd, kRun, kMessage2, kDeletes[0], kDeletes[1]}},
        {"set copy and patcher fail: one message", true, false, -1,
         {kCopyTalk, kCopySet, kMessage2, kCd, kRun, kDeletes[0], kDeletes[1]}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPlatform platform;
        platform.copyResults = {c.talkCopied, c.setCopied};
        platform.patcherStatus = c.patcherStatus;
        ApplyChoice(kFemale, kRes1024, "G:\\Translation\\langtoggle.exe", platform);
        EXPECT_EQ(platform.calls, c.calls);
    }
}

TEST(ApplyChoice, OutsideTheTranslationFolderItOnlySaysSo) {
    RecordingPlatform platform;
    ApplyChoice(kMale, kRes800, "C:\\Users\\me\\Downloads\\langtoggle.exe", platform);
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(platform.calls[0], "message " + Cp1251ToUtf8(msg::kNotInTranslationFolder));
    EXPECT_EQ(platform.calls[0],
              "message Ошибка: программа должна лежать в папке \"Translation\" игры\n"
              "под именем \"langtoggle.exe\". Переустановите русификатор.");
}

}  // namespace
