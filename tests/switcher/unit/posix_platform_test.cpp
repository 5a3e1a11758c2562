// tests/switcher/unit/posix_platform_test.cpp: the POSIX twin's copies checked on real folders: a copy that reports
// success but left something out, as a shell that skipped a file would, is reported like a failed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apply_choice.h"
#include "cp1251.h"
#include "file_tree.h"
#include "messages_cp1251.h"
#include "platform_posix.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The real copies and deletions, each copy followed by a spoiler; no patcher, and the current directory kept.
class SpoilingPlatform : public PosixPlatform {
public:
    using Spoiler = void (*)(const fs::path& game);
    SpoilingPlatform(fs::path game, Spoiler afterTalkTable, Spoiler afterTextureSet)
        : game_(std::move(game)), spoilers_{afterTalkTable, afterTextureSet} {}

    std::vector<std::string> messages;

    bool CopyPath(const std::string& from, const std::string& to) override {
        const bool copied = PosixPlatform::CopyPath(from, to);
        if (const Spoiler spoil = spoilers_[copies_++ % 2]) spoil(game_);
        return copied;
    }
    bool SetCurrentDir(const std::string&) override { return true; }
    int RunPatcher(const std::vector<std::string>&, const std::string&) override { return 0; }
    void ShowMessage(const char* textCp1251) override { messages.push_back(Cp1251ToUtf8(textCp1251)); }

private:
    fs::path game_;
    Spoiler spoilers_[2];
    int copies_ = 0;
};

struct SpoilCase {
    const char* what;
    SpoilingPlatform::Spoiler afterTalkTable, afterTextureSet;
    std::vector<const char*> messages;
};

// Where things lie in a game folder g.
fs::path TalkTable(const fs::path& g) { return g / layout::kGameTalkTable; }
fs::path Installed(const fs::path& g, const std::string& name) { return g / layout::kTexturePacks / name; }
fs::path InstalledFont(const fs::path& g, const std::string& name) {
    return g / layout::kTexturePacks / layout::kFontFolder / name;
}

// What a shell that skipped a file, or was cut off, could leave behind.
void TalkTableCut(const fs::path& g) { fs::resize_file(TalkTable(g), 299); }
void TalkTableGone(const fs::path& g) { fs::remove(TalkTable(g)); }
void TalkTableAFolder(const fs::path& g) { TalkTableGone(g), fs::create_directory(TalkTable(g)); }
void FontGone(const fs::path& g) { fs::remove(InstalledFont(g, "fnt_small")); }
void DeepFontGone(const fs::path& g) { fs::remove(InstalledFont(g, "big/fnt_large")); }
void EmptyFileGone(const fs::path& g) { fs::remove(Installed(g, "empty.ini")); }
void PatcherCut(const fs::path& g) { fs::resize_file(Installed(g, layout::kPatcherName), 10); }
void FontAFolder(const fs::path& g) { FontGone(g), fs::create_directory(InstalledFont(g, "fnt_small")); }
void FontsInOtherCase(const fs::path& g) { fs::rename(Installed(g, layout::kFontFolder), Installed(g, "FONTS")); }

TEST(PosixPlatform, ACopyThatLeftSomethingOutIsReported) {
    const char* const talk = msg::kTalkTableNotReplaced;
    const char* const fonts = msg::kFontsNotReplaced;
    const SpoilCase cases[] = {
        {"nothing left out", nullptr, nullptr, {}},
        {"dialog.tlk cut short", TalkTableCut, nullptr, {talk}},
        {"dialog.tlk gone", TalkTableGone, nullptr, {talk}},
        {"dialog.tlk a folder", TalkTableAFolder, nullptr, {talk}},
        {"a font gone", nullptr, FontGone, {fonts}},
        {"a font deeper down gone", nullptr, DeepFontGone, {fonts}},
        {"an empty file gone", nullptr, EmptyFileGone, {fonts}},
        {"the patcher cut short", nullptr, PatcherCut, {fonts}},
        {"a font a folder", nullptr, FontAFolder, {fonts}},
        {"the fonts in other letter case", nullptr, FontsInOtherCase, {}},
        {"both", TalkTableGone, FontGone, {talk, fonts}},
    };
    for (const SpoilCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path game = dir.Path() / "Game";
        const fs::path translation = game / layout::kTranslationFolder;
        const std::string set = std::string(layout::kTranslationFolder) + "/" + layout::kTextureSet800 + "/";
        const std::string fontFolder = set + layout::kFontFolder + "/";
        WriteTree(game, {{std::string(layout::kTranslationFolder) + "/" + layout::kTalkTableMale, Bytes(300, 'x')},
                         {set + layout::kPatcherName, Bytes(900, 'x')},
                         {fontFolder + "fnt_small", Bytes(100, 'x')},
                         {fontFolder + "big/fnt_large", Bytes(140, 'x')},
                         {set + "empty.ini", Bytes()},
                         {layout::kGameTalkTable, Bytes(280, 'x')},
                         {std::string(layout::kTexturePacks) + "/" + layout::kGuiArchive, Bytes(500, 'x')}});

        SpoilingPlatform platform(game, c.afterTalkTable, c.afterTextureSet);
        ApplyChoice(kMale, kRes800, (translation / layout::kSwitcherName).string(), platform);
        std::vector<std::string> expected;
        for (const char* text : c.messages) expected.push_back(Cp1251ToUtf8(text));
        EXPECT_EQ(platform.messages, expected);
        // Every step ran: the patcher and the fonts are gone again.
        EXPECT_FALSE(fs::exists(Installed(game, layout::kPatcherName)));
        EXPECT_FALSE(fs::exists(Installed(game, layout::kFontFolder)) || fs::exists(Installed(game, "FONTS")));
    }
}

}  // namespace

namespace {

// The patcher starts only as the chosen set's own: a copy in TexturePacks whose bytes differ from the set's (put
// there by someone else after the switcher copied it) is not run.
TEST(PosixPlatform, APatcherThatIsNotTheSetsOwnIsNotStarted) {
    TempDir root;
    const fs::path packs = root.Path() / "TexturePacks", shipped = root.Path() / "set" / "pakmendi.exe";
    const std::string script = "#!/bin/sh\ntouch ran\n";
    const struct {
        const char* what;
        std::string copy;  // the bytes in TexturePacks; the set's are the script's
        bool runs;
    } cases[] = {
        {"the set's own", script, true},
        {"one byte more", script + "\n", false},
        {"another program of the same size", "#!/bin/sh\ntouch sat\n", false},
    };
    const fs::path before = fs::current_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root.Path());
        WriteTree(root.Path(), {{"TexturePacks/pakmendi.exe", Bytes(c.copy.begin(), c.copy.end())},
                                {"set/pakmendi.exe", Bytes(script.begin(), script.end())}});
        fs::permissions(packs / "pakmendi.exe", fs::perms::owner_all);
        PosixPlatform platform;
        ASSERT_TRUE(platform.SetCurrentDir(packs.string()));
        const int status = platform.RunPatcher(PatcherArguments(), shipped.string());
        fs::current_path(before);
        EXPECT_EQ(status, c.runs ? 0 : -1);
        EXPECT_EQ(fs::exists(packs / "ran"), c.runs);
        EXPECT_FALSE(fs::exists(packs / "sat"));
    }
}

}  // namespace
